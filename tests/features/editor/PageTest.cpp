#include "EditorFixture.h"
#include "app/EditorGroupMenu.h"
#include "app/ShellFakes.h"
#include "features/editor/EventCardDelegate.h"
#include "features/editor/EventListModel.h"
#include "features/editor/EventListView.h"
#include "features/editor/EventTiming.h"
#include "features/editor/StyleClipboard.h"
#include "features/editor/SubtitleItemBoxView.h"
#include "features/editor/SubtitlesView.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/AppearanceController.h"
#include "MediaHelpers.h"
#include "support/TestEnvironment.h"
#include "ui/AppButton.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace norvelin::test {
namespace {

// An ffmpeg whose reads of a stream last until the test ends them (or the test itself ends), so that a
// read is still under way at the checks however slow the machine. Each run adds a line to `runs`.
class HeldFfmpeg {
public:
    HeldFfmpeg(const QString& folder, const QString& runs)
        : m_release(QDir(folder).filePath(QStringLiteral("release"))),
          m_override(writeFakeTool(QStringLiteral("ffmpeg-held"),
                                   QStringLiteral("echo run >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.01; done\n"
                                                  "printf '1\\n00:00:01,000 --> 00:00:02,000\\nx\\n'\n")
                                       .arg(runs, m_release))) {}
    ~HeldFfmpeg() { endReads(); }
    HeldFfmpeg(const HeldFfmpeg&) = delete;
    HeldFfmpeg& operator=(const HeldFfmpeg&) = delete;

    void endReads() const {
        QFile release(m_release);
        EXPECT_TRUE(release.open(QIODevice::WriteOnly)) << "the reads cannot be let end";
    }
    // The next reads are held again.
    void holdReads() const { QFile::remove(m_release); }

private:
    QString m_release;
    FfmpegOverride m_override;
};

// --- time rules of the card

TEST(EventTimingRules, DraftsMoveAndClampWithinTheVideo) {
    using namespace EventTiming;
    const struct {
        const char* draft;
        double delta;
        std::optional<double> duration;
        const char* expected;
    } shifts[] = {
        {"00:00:01.995", 0.01, 600, "00:00:02.005"},
        {"00:00:00", -0.01, 600, "00:00:00.000"},
        {"00:00:10", 0.01, 10, "00:00:10.000"},
        {"1:2", 0.01, 600, "1:2"},
        {"00:00:01.5", 0.01, 600, "00:00:01.510"},
        {"10:00:00", 0.01, std::nullopt, "10:00:00.010"},
    };
    for (const auto& c : shifts)
        EXPECT_EQ(shiftedDraft(c.draft, c.delta, c.duration), QString::fromUtf8(c.expected)) << c.draft;

    EXPECT_EQ(clampedDraft("00:00:01.5", 600.0), "00:00:01.5");
    EXPECT_EQ(clampedDraft("00:00:05", 3.0), "00:00:03.000");
    EXPECT_EQ(clampedDraft("bad", 3.0), "bad");
    EXPECT_EQ(currentTimeDraft(12.3456, 600.0), "00:00:12.346");
    EXPECT_EQ(currentTimeDraft(-0.2, 600.0), "00:00:00.000");
    EXPECT_EQ(currentTimeDraft(std::nan(""), 600.0), "00:00:00.000");
    EXPECT_EQ(currentTimeDraft(700, 600.0), "00:10:00.000");
}

TEST(EventTimingRules, SavingChecksFormatOrderAndVideoBounds) {
    using namespace EventTiming;
    const QString format = "Use o formato HH:MM:SS ou HH:MM:SS.mmm";
    const QString order = "O início deve ser anterior ao fim.";
    using Result = std::expected<std::pair<qint64, qint64>, QString>;
    const struct {
        const char* start;
        const char* end;
        std::optional<double> duration;
        Result expected;
    } cases[] = {
        {"00:00:01", "00:00:02.500", 600, std::pair<qint64, qint64>{1000, 2500}},
        {"00:00:12", "00:00:15", 10, std::unexpected(order)},
        {"00:00:08", "00:00:15", 10, std::pair<qint64, qint64>{8000, 10000}},
        {"00:00:00", "00:01:00", 12.3456, std::pair<qint64, qint64>{0, 12346}},
        {"00:00:00", "00:01:00", 12.3454, std::pair<qint64, qint64>{0, 12345}},
        {"00:00:02", "00:00:02", 600, std::unexpected(order)},
        {"00:00:03", "00:00:02", 600, std::unexpected(order)},
        {"x", "y", 600, std::unexpected(format)},
        {"00:00:01", "y", 600, std::unexpected(format)},
        // Too large for a 64-bit count of milliseconds: refused as malformed.
        {"9999999999999999:00:00", "9999999999999999:00:01", std::nullopt, std::unexpected(format)},
    };
    for (const auto& c : cases) EXPECT_EQ(validateDrafts(c.start, c.end, c.duration), c.expected) << c.start << " " << c.end;
}

TEST(EventTimingRules, TheDraftReplacesEveryRunWithOne) {
    SubtitleEvent event = makeEvent(0, 1000, "a");
    event.text.runs = {SubtitleRun::tag(SubtitleTag::bold(true)), SubtitleRun::text("a"), SubtitleRun::text("b")};
    EXPECT_EQ(EventTiming::withDraftText(event, "novo").text, SubtitleText::plain("novo"));
    event.text.runs.clear();
    EXPECT_EQ(EventTiming::withDraftText(event, "x").text, SubtitleText::plain("x"));
    EXPECT_EQ(EventTiming::initialDraft(Duration::fromMilliseconds(65000)), "00:01:05");
    EXPECT_EQ(EventTiming::initialDraft(Duration::fromMilliseconds(65250)), "00:01:05.250");
    EXPECT_EQ(EventTiming::initialDraft(Duration::fromMilliseconds(3725500)), "01:02:05.500");
}

// --- the page

// What a list model told its views: resets, inserted and removed rows, and the rows whose content
// (not only their marks such as "new" or "selected", which come as FlagsRole) was repainted.
struct ListModelSpies {
    explicit ListModelSpies(QAbstractItemModel& model)
        : resets(&model, &QAbstractItemModel::modelReset), changes(&model, &QAbstractItemModel::dataChanged),
          inserts(&model, &QAbstractItemModel::rowsInserted), removals(&model, &QAbstractItemModel::rowsRemoved) {}
    QList<std::pair<int, int>> contentChanges() const {
        QList<std::pair<int, int>> rows;
        for (const auto& args : changes)
            if (args.at(2).value<QList<int>>().contains(Qt::DisplayRole))
                rows << std::pair(args.at(0).value<QModelIndex>().row(), args.at(1).value<QModelIndex>().row());
        return rows;
    }
    QSignalSpy resets, changes, inserts, removals;
};

class PageTest : public EditorTest {
protected:
    ScriptedDialogs dialogs;
    // The page sits inside a window of its own, as in the shell: a key that reaches no widget goes to
    // the window, not to the page.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SubtitlesView> page;

    void SetUp() override {
        vm.reset(); // the page makes its own
        StyleClipboard::clear();
    }
    void TearDown() override { page.reset(); }

    SubtitlesView& show() {
        page.reset();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        page = std::make_unique<SubtitlesView>(
            SubtitlesView::Services{state, *files, dialogs, toasts, [this] { return complete; }}, window.get());
        column->addWidget(page.get());
        window->resize(420, 760);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), kPatientMs));
        QApplication::processEvents();
        return *page;
    }
    // Input as the window system gives it: to the widget under the pointer, keys to the focus widget.
    QPoint inWindow(QWidget* widget, QPoint at) const { return widget->mapTo(window.get(), at); }
    QPoint rowPoint(int row) const { return inWindow(list().viewport(), list().rowRect(row).center() - QPoint(40, 0)); }
    void windowDoubleClick(int row) {
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowPoint(row));
        settleInput();
    }
    void windowClick(QWidget* widget) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow(widget, widget->rect().center()));
        settleInput();
    }
    // A click has had its effect once what it may change (the focus, the card, where the list is
    // scrolled, a popup) stays the same over a turn of the event loop.
    void settleInput() {
        waitFor(settles([this] {
            QWidget* card = page->editingCard();
            return std::tuple(QApplication::focusWidget(), card, card ? card->geometry() : QRect(),
                              list().verticalScrollBar()->value(), QApplication::activePopupWidget());
        }), 5000);
    }
    void windowKey(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), k, modifiers);
        QApplication::processEvents();
    }
    // A group long enough to scroll: "Legenda número 1" onwards, one second each.
    SubtitleGroup addLongGroup(int count = 1201) {
        QStringList texts;
        for (int i = 0; i < count; ++i) texts << QStringLiteral("Legenda número %1").arg(i + 1);
        return add(makeGroup("Longa", SubtitleGroupOrigin::manual(), texts));
    }
    // Scrolls the list (as the wheel does) so that `row` is the first one shown.
    void scrollToRow(int row) {
        QScrollBar* bar = list().verticalScrollBar();
        bar->setValue(bar->value() + list().rowRect(row).top());
        QApplication::processEvents();
    }
    // The event's position in the active group, -1 when it has none.
    int rowOf(const std::optional<QUuid>& id) const {
        const QList<SubtitleEvent> events = active().document.events;
        for (int i = 0; i < events.size(); ++i)
            if (id && events.at(i).id == *id) return i;
        return -1;
    }
    int lastFullyShownRow() const {
        const QModelIndex index = list().indexAt(QPoint(10, list().viewport()->height() - 2));
        const int row = index.isValid() ? index.row() : list().model()->rowCount() - 1;
        return list().rowRect(row).bottom() < list().viewport()->height() ? row : row - 1;
    }
    template <class T> T* find(const char* name) const { return page->findChild<T*>(QString::fromUtf8(name)); }
    bool visible(const char* name) const {
        auto* w = find<QWidget>(name);
        return w && w->isVisibleTo(page.get());
    }
    QWidget* listArea() const { return find<QWidget>("eventList")->parentWidget(); }
    QWidget* shownInList() const { return static_cast<QStackedWidget*>(listArea())->currentWidget(); }
    EventListView& list() const { return page->listView(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, list().rowRect(row).center() - QPoint(40, 0));
    }
    void doubleClick(int row) {
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, list().rowRect(row).center() - QPoint(40, 0));
        QApplication::processEvents(); // the card puts the cursor in its text on the next turn
    }
    QList<QUuid> ids(const QList<int>& rows) const {
        QList<QUuid> out;
        for (int row : rows) out << active().document.events.at(row).id;
        return out;
    }
    QSet<QUuid> idSet(const QList<int>& rows) const {
        const QList<QUuid> list = ids(rows);
        return QSet<QUuid>(list.cbegin(), list.cend());
    }
    // Runs `act` on the next popup menu that opens (QMenu::exec blocks).
    void onNextMenu(std::function<void(QMenu*)> act) {
        QTimer::singleShot(50, [act] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) act(menu);
        });
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
};

// The footer's count is a plain number in every language, while the group's summary writes its count as
// the interface's language writes numbers.
TEST_F(PageTest, TheListsCountIsAPlainNumberAndTheSummarysInTheInterfacesFormat) {
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    const auto restore = qScopeGuard([&] { GeneralState::shared().setAppLanguage(before); });
    const struct {
        AppLanguagePreference language;
        const char* footer;
        const char* inSummary;
    } cases[] = {
        {AppLanguagePreference::ptBR, "Total de 1234 legendas", "1.234 legendas"},
        {AppLanguagePreference::en, "1234 subtitles in total", "1,234 subtitles"},
    };
    open();
    addLongGroup(1234);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.footer);
        GeneralState::shared().setAppLanguage(c.language);
        show();
        EXPECT_EQ(find<QLabel>("eventCount")->text().toStdString(), c.footer);
        EXPECT_TRUE(find<QLabel>("groupSummary")->text().contains(QString::fromUtf8(c.inSummary)))
            << find<QLabel>("groupSummary")->text().toStdString();
    }
}

TEST_F(PageTest, GroupPanelFollowsTheStateTable) {
    open();
    show();
    // Nothing to pick: the empty state with its full-width button.
    EXPECT_TRUE(visible("noGroupState"));
    EXPECT_FALSE(visible("groupControls"));
    EXPECT_FALSE(visible("groupLoading"));
    EXPECT_EQ(shownInList(), find<QWidget>("noGroupSelectedState"));
    EXPECT_FALSE(find<QLineEdit>("eventSearch")->isEnabled());
    EXPECT_FALSE(visible("addEventButton"));

    // An embedded group: no rename, delete and copy offered, blue badge, read-only note.
    SubtitleGroup embedded = makeGroup("Legenda — Por (SRT)", SubtitleGroupOrigin::embedded(2));
    state.setImportedVideo(makeVideo(dir.filePath("aula.mp4"), {makeStream(2, SubtitleCodec::srt, "Legenda", "por")}));
    add(embedded);
    QApplication::processEvents();
    EXPECT_TRUE(visible("groupControls"));
    EXPECT_FALSE(visible("noGroupState"));
    auto* picker = find<QComboBox>("groupPicker");
    EXPECT_EQ(picker->itemText(0), "Selecione uma opção");
    EXPECT_EQ(picker->currentData().toString(), "embedded:2");
    EXPECT_FALSE(visible("renameGroupButton"));
    EXPECT_TRUE(visible("deleteGroupButton"));
    EXPECT_TRUE(visible("editableCopyButton"));
    EXPECT_TRUE(visible("summaryRow"));
    EXPECT_EQ(find<QLabel>("originBadge")->accessibleName(), "Embutida");
    EXPECT_EQ(shownInList(), find<QWidget>("emptyGroupState"));
    EXPECT_TRUE(visible("readOnlyNote"));
    EXPECT_FALSE(visible("addFirstEventButton"));

    // A manual group with events: rename and delete, green badge, count line and the bottom add button.
    add(makeGroup("Minha", SubtitleGroupOrigin::manual(), {"um", "dois", "três"}));
    QApplication::processEvents();
    EXPECT_TRUE(visible("renameGroupButton"));
    EXPECT_TRUE(visible("deleteGroupButton"));
    EXPECT_FALSE(visible("editableCopyButton"));
    EXPECT_EQ(find<QLabel>("originBadge")->accessibleName(), "Manual");
    EXPECT_EQ(shownInList(), &list());
    EXPECT_EQ(find<QLabel>("eventCount")->text(), "Total de 3 legendas");
    EXPECT_TRUE(visible("addEventButton"));
    EXPECT_EQ(find<QLabel>("groupSummary")->text(), page->viewModel().groupSummary());

    // A search: the count follows the matches; no match shows the group's empty state.
    find<QLineEdit>("eventSearch")->setText("DOIS");
    QApplication::processEvents();
    EXPECT_EQ(find<QLabel>("eventCount")->text(), "Total de 1 legendas");
    EXPECT_EQ(list().model()->rowCount(), 1);
    find<QLineEdit>("eventSearch")->setText("nada");
    QApplication::processEvents();
    EXPECT_EQ(shownInList(), find<QWidget>("emptyGroupState"));
    EXPECT_TRUE(visible("addFirstEventButton"));
    EXPECT_FALSE(visible("addEventButton"));

    // Nothing picked while entries exist: only the picker and the plus button.
    state.setActiveSubtitleSelection(std::nullopt);
    page->viewModel().setPickerSelection(QString());
    QApplication::processEvents();
    EXPECT_EQ(find<QComboBox>("groupPicker")->currentIndex(), 0);
}

// Records the text the combo box style is asked to draw as its label.
class LabelRecordingStyle : public QProxyStyle {
public:
    mutable QString drawnLabel;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        if (element == CE_ComboBoxLabel)
            if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) drawnLabel = combo->currentText;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// A menu of the group panel that another feature provides, whose work the test starts and ends.
class WorkingMenu : public EditorGroupMenu {
public:
    using EditorGroupMenu::EditorGroupMenu;
    bool isWorking() const override { return working; }
    void setWorking(bool on) {
        working = on;
        emit workingChanged();
    }
    bool working = false;
};

// The group panel shows the menu another feature gave it while the active group has text, and disables
// it while the menu's own work (a translation) runs.
TEST_F(PageTest, TheGroupMenuIsDisabledWhileItsWorkRuns) {
    QPointer<WorkingMenu> menu;
    SubtitlesView::setTranslationMenuFactory([&menu](SubtitlesViewModel&, QWidget* parent) -> EditorGroupMenu* {
        menu = new WorkingMenu(parent);
        menu->setObjectName(QStringLiteral("groupMenu"));
        return menu;
    });
    const auto unset = qScopeGuard([] { SubtitlesView::setTranslationMenuFactory({}); });
    open();
    show();
    ASSERT_TRUE(menu);
    add(makeGroup("Falas", SubtitleGroupOrigin::manual(), {QStringLiteral("Olá")}));
    QApplication::processEvents();
    EXPECT_TRUE(visible("groupMenu"));
    EXPECT_TRUE(menu->isEnabled());
    menu->setWorking(true);
    EXPECT_FALSE(menu->isEnabled());
    menu->setWorking(false);
    EXPECT_TRUE(menu->isEnabled());
}

// The empty state keeps its description under its title; a long source name ends in an ellipsis.
TEST_F(PageTest, EmptyStateAndPickerTextsKeepTheirShape) {
    open();
    show();
    auto* state = find<QWidget>("noGroupSelectedState");
    ASSERT_EQ(shownInList(), state);
    QLabel* title = nullptr;
    QLabel* description = nullptr;
    for (QLabel* label : state->findChildren<QLabel*>()) {
        if (label->text() == "Nenhum grupo de legenda selecionado") title = label;
        if (label->text() == "Selecione ou crie um grupo de legenda para começar a editar.") description = label;
    }
    ASSERT_TRUE(title && description);
    // Where the title's text ends (the label draws it at its top, whatever height it is given).
    const int titleBottom = title->mapTo(state, QPoint(0, title->heightForWidth(title->width()))).y();
    const int descriptionTop = description->mapTo(state, QPoint()).y();
    EXPECT_GE(descriptionTop, titleBottom);
    EXPECT_LE(descriptionTop - titleBottom, 12) << "the description sits " << descriptionTop - titleBottom
                                                << " px below its title";

    const QString name = QStringLiteral("English — Eng (SRT) — Closed captions for the deaf and hard of hearing");
    add(makeGroup(name, SubtitleGroupOrigin::manual(), {"a"}));
    QApplication::processEvents();
    auto* picker = find<QComboBox>("groupPicker");
    ASSERT_EQ(picker->currentText(), name);
    LabelRecordingStyle style;
    picker->setStyle(&style);
    (void)picker->grab();
    ASSERT_FALSE(style.drawnLabel.isEmpty());
    EXPECT_TRUE(style.drawnLabel.endsWith(QChar(0x2026))) << style.drawnLabel.toStdString();
    EXPECT_TRUE(name.startsWith(style.drawnLabel.chopped(1)));
    EXPECT_LT(picker->fontMetrics().horizontalAdvance(style.drawnLabel), picker->width());
    picker->setStyle(nullptr);
}

TEST_F(PageTest, RowsNameTheirNumberTextAndState) {
    open();
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual(), {"", "  ", "olá"});
    CaptionAppearanceOverride custom;
    custom.fontScale = CaptionFieldOverride<double>::set(0.05);
    group.document.events[2].appearanceOverride = custom;
    add(group);
    show();
    state.selectSubtitleEvent(group.document.events[2].id, false, false);
    const QAbstractItemModel& model = *list().model();
    const auto text = [&](int row, int role) { return model.data(model.index(row, 0), role).toString(); };
    EXPECT_EQ(text(0, Qt::AccessibleTextRole), "Legenda 1: Sem texto");
    EXPECT_EQ(text(1, Qt::AccessibleTextRole), "Legenda 2:   ");
    EXPECT_EQ(text(2, Qt::AccessibleTextRole), "Legenda 3: olá");
    EXPECT_EQ(text(0, Qt::AccessibleDescriptionRole), "");
    EXPECT_EQ(text(2, Qt::AccessibleDescriptionRole), "Selecionada, Estilo personalizado");

    // The painted marks say what they are.
    page->viewModel().duplicateEvent(active().document.events[2]);
    auto& delegate = *static_cast<EventCardDelegate*>(list().itemDelegate());
    const auto dotRow = page->listModel().rowOf(page->viewModel().newSubtitleIds().first()).value();
    const auto marks = delegate.markRects(list().rowRect(dotRow), dotRow);
    ASSERT_TRUE(marks.dot.has_value());
    ASSERT_TRUE(marks.badge.has_value()); // the copy keeps the style of its own
    EXPECT_LT(marks.dot->bottom(), marks.badge->top());

    // The dot of a new event pulses and settles at 1.3 times its size.
    const QUuid newId = page->viewModel().newSubtitleIds().first();
    EXPECT_LT(delegate.dotScale(newId), 1.3);
    ASSERT_TRUE(waitFor([&] { return delegate.dotScale(newId) == 1.3; }));

    // A search keeps each row's number in the whole group.
    page->viewModel().setSearchText("olá");
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(text(0, Qt::AccessibleTextRole), "Legenda 3: olá");
    EXPECT_EQ(text(1, Qt::AccessibleTextRole), "Legenda 4: olá");
}

TEST_F(PageTest, LoadingAStreamShowsOnlyTheLoadingLine) {
    const HeldFfmpeg ffmpeg(dir.path(), dir.filePath("runs"));
    open({makeStream(3, SubtitleCodec::srt)});
    show();
    auto* picker = find<QComboBox>("groupPicker");
    const int entry = picker->findData("embedded:3");
    ASSERT_GT(entry, 0);
    picker->setCurrentIndex(entry);
    emit picker->activated(entry);
    QApplication::processEvents();
    EXPECT_TRUE(visible("groupLoading"));
    EXPECT_FALSE(visible("groupControls"));
    EXPECT_EQ(shownInList(), find<QWidget>("listLoading"));
    ffmpeg.endReads();
    ASSERT_TRUE(waitFor([&] { return !page->viewModel().isLoadingSubtitle(); }));
    QApplication::processEvents();
    EXPECT_TRUE(visible("groupControls"));
    EXPECT_EQ(active().document.events.size(), 1);
    EXPECT_EQ(shownInList(), &list());
}

// A stream being read when the user leaves the page still lands in the store; a page opened meanwhile
// shows it loading and does not read it a second time.
TEST_F(PageTest, AStreamLoadOutlivesThePage) {
    const QString runs = dir.filePath("runs");
    const HeldFfmpeg ffmpeg(dir.path(), runs);
    open({makeStream(3, SubtitleCodec::srt), makeStream(4, SubtitleCodec::srt)});
    const auto pick = [&](const char* id) {
        auto* picker = find<QComboBox>("groupPicker");
        const int entry = picker->findData(QString::fromUtf8(id));
        ASSERT_GT(entry, 0);
        picker->setCurrentIndex(entry);
        emit picker->activated(entry);
        QApplication::processEvents();
        ASSERT_TRUE(page->viewModel().isLoadingSubtitle());
    };
    const auto leave = [&] { // the shell ends the page
        page.reset();
        window.reset();
        QApplication::processEvents();
    };
    const auto loaded = [&](qint64 stream) {
        return std::any_of(state.subtitleGroups().cbegin(), state.subtitleGroups().cend(),
                           [&](const SubtitleGroup& g) { return g.origin == SubtitleGroupOrigin::embedded(stream); });
    };

    // No page at all when the reading ends.
    show();
    pick("embedded:3");
    leave();
    ffmpeg.endReads();
    ASSERT_TRUE(waitFor([&] { return loaded(3); }));
    ffmpeg.holdReads();
    EXPECT_EQ(active().origin, SubtitleGroupOrigin::embedded(3));
    EXPECT_EQ(active().document.events.size(), 1);

    // A new page while it is read.
    show();
    pick("embedded:4");
    leave();
    show();
    EXPECT_TRUE(visible("groupLoading"));
    EXPECT_EQ(shownInList(), find<QWidget>("listLoading"));
    ffmpeg.endReads();
    ASSERT_TRUE(waitFor([&] { return loaded(4); }));
    QApplication::processEvents();
    EXPECT_EQ(active().origin, SubtitleGroupOrigin::embedded(4));
    EXPECT_TRUE(visible("groupControls"));
    EXPECT_EQ(shownInList(), &list());
    EXPECT_EQ(state.subtitleGroups().size(), 2);
    QFile counted(runs);
    ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
    EXPECT_EQ(counted.readAll().count('\n'), 2) << "a stream was read more than once";
}

TEST_F(PageTest, CreateRenameAndDeleteDialogs) {
    open();
    add(makeGroup("Nova legenda", SubtitleGroupOrigin::manual()));
    show();
    find<AppButton>("newGroupButton")->click();
    QApplication::processEvents();
    auto* dialog = find<QDialog>("createGroupDialog");
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("groupNameField");
    auto* confirm = dialog->findChild<QPushButton*>("confirmGroupName");
    EXPECT_EQ(field->text(), "Nova legenda 2");
    field->setText("  \n ");
    EXPECT_FALSE(confirm->isEnabled());
    dialog->findChild<QPushButton*>("cancelGroupName")->click();
    QApplication::processEvents();
    EXPECT_FALSE(page->viewModel().isCreatingGroup());
    EXPECT_TRUE(page->viewModel().newGroupName().isEmpty());
    EXPECT_EQ(state.subtitleGroups().size(), 1);

    find<AppButton>("newGroupButton")->click();
    QApplication::processEvents();
    dialog = find<QDialog>("createGroupDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("groupNameField")->setText(" Aula ");
    dialog->findChild<QPushButton*>("confirmGroupName")->click();
    QApplication::processEvents();
    ASSERT_EQ(state.subtitleGroups().size(), 2);
    EXPECT_EQ(active().name, "Aula");
    EXPECT_EQ(find<QComboBox>("groupPicker")->currentText(), "Aula");

    find<AppButton>("renameGroupButton")->click();
    QApplication::processEvents();
    dialog = find<QDialog>("renameGroupDialog");
    ASSERT_NE(dialog, nullptr);
    field = dialog->findChild<QLineEdit*>("groupNameField");
    EXPECT_EQ(field->text(), "Aula");
    field->clear();
    EXPECT_FALSE(dialog->findChild<QPushButton*>("confirmGroupName")->isEnabled());
    field->setText("Aula 1");
    dialog->findChild<QPushButton*>("confirmGroupName")->click();
    QApplication::processEvents();
    EXPECT_EQ(active().name, "Aula 1");

    dialogs.alertAnswers = {1}; // Cancelar
    find<AppButton>("deleteGroupButton")->click();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.last().title, "Excluir grupo de legendas?");
    EXPECT_EQ(dialogs.alerts.last().message, "O grupo \"Aula 1\" será removido. Esta ação não pode ser desfeita.");
    EXPECT_EQ(state.subtitleGroups().size(), 2);
    dialogs.alertAnswers = {0};
    find<AppButton>("deleteGroupButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(state.subtitleGroups().size(), 1);
    EXPECT_EQ(active().name, "Nova legenda");
}

TEST_F(PageTest, DeletingAnEmbeddedStreamAsksAboutTheEditingList) {
    state.setImportedVideo(makeVideo(dir.filePath("aula.mp4"), {makeStream(2, SubtitleCodec::srt, "Legenda", "por")}));
    add(makeGroup("Legenda — Por (SRT)", SubtitleGroupOrigin::embedded(2), {"a"}));
    show();
    dialogs.alertAnswers = {0};
    find<AppButton>("deleteGroupButton")->click();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.last().title, "Excluir legenda embutida?");
    EXPECT_EQ(dialogs.alerts.last().message,
              "A legenda \"Legenda — Por (SRT)\" será removida da lista de edição. O arquivo de vídeo original não será alterado.");
    EXPECT_TRUE(state.excludedEmbeddedStreamIndices().contains(2));
}

TEST_F(PageTest, ClicksSelectWithTheirOwnModifiersAndAskForASeek) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b", "c", "d", "e"}));
    show();
    click(1);
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({1}));
    ASSERT_TRUE(state.seekToTime().has_value());
    EXPECT_NEAR(*state.seekToTime(), 1.01, 1e-9);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({1, 3}));
    click(3, Qt::ControlModifier); // toggled off, and still a seek to its start
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({1}));
    EXPECT_NEAR(*state.seekToTime(), 3.01, 1e-9);
    click(4);
    click(2, Qt::ShiftModifier); // a range upwards from the anchor
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({2, 3, 4}));
    click(0);
    EXPECT_NEAR(*state.seekToTime(), 0.01, 1e-9);

    // Keys come from the list, not from the search field. The click left the focus on the list.
    EXPECT_EQ(QApplication::focusWidget(), &list());
    windowKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(state.selectedSubtitleEventIds().size(), 5);
    auto* search = find<QLineEdit>("eventSearch");
    search->setText("abc");
    state.clearSubtitleEventSelection();
    windowClick(search);
    EXPECT_EQ(QApplication::focusWidget(), search);
    windowKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty());
    EXPECT_EQ(search->selectedText(), "abc");
}

TEST_F(PageTest, EscapeEndsTheEditThenClearsTheSelection) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b"}));
    show();
    doubleClick(1);
    EXPECT_EQ(state.editingSubtitleEventId(), ids({1}).first());
    ASSERT_NE(page->editingCard(), nullptr);
    auto* editor = page->editingCard()->textEditor();
    EXPECT_EQ(QApplication::focusWidget(), editor); // the card puts the cursor in its text
    // Ctrl+A in the text editor selects its text, not the events.
    windowKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().selectedText(), "b");
    EXPECT_EQ(state.selectedSubtitleEventIds().size(), 1);

    windowKey(Qt::Key_Escape);
    EXPECT_EQ(state.editingSubtitleEventId(), std::nullopt);
    EXPECT_EQ(page->editingCard(), nullptr);
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({1}));
    windowKey(Qt::Key_Escape);
    EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty());

    // Two events selected: a double click only selects.
    click(0);
    click(1, Qt::ControlModifier);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, list().rowRect(1).center() - QPoint(40, 0));
    QApplication::processEvents();
    EXPECT_EQ(state.editingSubtitleEventId(), std::nullopt);
}

// Escape and Ctrl+A are the page's wherever its focus is, as a person moves it with Tab: on the list,
// the group picker, the buttons. A text field keeps Ctrl+A for its own text.
TEST_F(PageTest, EscapeAndSelectAllAreThePagesWhereverItsFocusIs) {
    open();
    addLongGroup();
    show();
    window->resize(316, 450); // the left column of the smallest window
    QApplication::processEvents();
    click(3);
    ASSERT_EQ(QApplication::focusWidget(), &list());
    const QUuid third = active().document.events.at(3).id;
    QStringList visited;
    for (int step = 0; step < 30; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && page->isAncestorOf(focus)) << "Tab left the page";
        const QString name = QString::fromUtf8(focus->metaObject()->className()) + " " + focus->objectName();
        if (step > 0 && focus == &list()) break;
        visited << name;
        SCOPED_TRACE(name.toStdString());
        const bool textField = qobject_cast<QLineEdit*>(focus) != nullptr;
        state.selectSubtitleEvent(third, false, false); // as the player or the inspector selects
        windowKey(Qt::Key_Escape);
        EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty()) << "Escape left the selection";
        ASSERT_EQ(QApplication::focusWidget(), focus) << "Escape moved the focus";
        windowKey(Qt::Key_A, Qt::ControlModifier);
        if (textField)
            EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty()) << "Ctrl+A in a text field selected events";
        else
            EXPECT_EQ(state.selectedSubtitleEventIds().size(), 1201) << "Ctrl+A did not select every event";
        ASSERT_EQ(QApplication::focusWidget(), focus) << "Ctrl+A moved the focus";
        windowKey(Qt::Key_Escape);
        windowKey(Qt::Key_Tab);
    }
    EXPECT_TRUE(visited.join(',').contains("QComboBox groupPicker")) << visited.join(", ").toStdString();
}

// Another group picked in the picker opens at its top, wherever the last one was scrolled to.
TEST_F(PageTest, AnotherGroupOpensAtItsTop) {
    open();
    const SubtitleGroup first = addLongGroup();
    QStringList texts;
    for (int i = 0; i < 1050; ++i) texts << QStringLiteral("Outra %1").arg(i + 1);
    add(makeGroup("Outra", SubtitleGroupOrigin::manual(), texts));
    show();
    window->resize(316, 450);
    QApplication::processEvents();
    scrollToRow(91);
    ASSERT_GT(list().verticalScrollBar()->value(), 0);

    auto* picker = find<QComboBox>("groupPicker");
    const int entry = picker->findData(SubtitlesViewModel::userPickerId(first.id));
    ASSERT_GE(entry, 0);
    windowClick(picker);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup) << "the picker did not open";
    // Keys to the open list, as the keyboard sends them.
    for (int i = 0; i < picker->count() && picker->view()->currentIndex().row() != entry; ++i)
        QTest::keyClick(popup->windowHandle(), picker->view()->currentIndex().row() < entry ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(active().id, first.id);
    ASSERT_EQ(list().model()->rowCount(), 1201);
    EXPECT_EQ(list().indexAt(QPoint(10, 10)).row(), 0) << "the group opened at row " << list().indexAt(QPoint(10, 10)).row();
    EXPECT_EQ(list().verticalScrollBar()->value(), 0);
}

// A double click through the window on a scrolled list opens the row that was under the pointer.
TEST_F(PageTest, ADoubleClickEditsTheRowUnderThePointer) {
    open();
    addLongGroup();
    show();
    for (const int firstShown : {35, 600}) {
        scrollToRow(firstShown);
        const int last = lastFullyShownRow();
        ASSERT_GT(last, firstShown + 2) << "the list shows too few rows for the case";
        for (const int row : {firstShown + 1, last}) {
            SCOPED_TRACE(row);
            scrollToRow(firstShown);
            windowDoubleClick(row);
            EXPECT_EQ(rowOf(state.editingSubtitleEventId()), row);
            ASSERT_EQ(state.selectedSubtitleEventIds().size(), 1);
            EXPECT_EQ(rowOf(*state.selectedSubtitleEventIds().cbegin()), row);
            ASSERT_NE(page->editingCard(), nullptr);
            EXPECT_EQ(rowOf(page->editingCard()->subtitleEvent().id), row);
            windowKey(Qt::Key_Escape);
            ASSERT_EQ(page->editingCard(), nullptr);
        }
    }
    // A single click on a shown row selects it where it is: the list does not move under the pointer.
    scrollToRow(200);
    const int before = list().verticalScrollBar()->value();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowPoint(lastFullyShownRow()));
    QApplication::processEvents();
    EXPECT_EQ(list().verticalScrollBar()->value(), before);
    // A selection made elsewhere (the player, the inspector) still brings its row into view.
    state.selectSubtitleEvent(active().document.events.at(900).id, false, false);
    QApplication::processEvents();
    EXPECT_TRUE(list().viewport()->rect().contains(list().rowRect(900)));
}

// However the edit ends, the keys go on working: the list has the focus, on the edited row.
TEST_F(PageTest, KeysWorkAgainOnceAnEditEnds) {
    open();
    addLongGroup();
    show();
    enum class End { escape, controlReturn, saveButton };
    for (const End end : {End::escape, End::controlReturn, End::saveButton}) {
        SCOPED_TRACE(int(end));
        scrollToRow(35);
        const int row = 37;
        const QUuid edited = active().document.events.at(row).id;
        windowDoubleClick(row);
        ASSERT_NE(page->editingCard(), nullptr);
        ASSERT_EQ(QApplication::focusWidget(), page->editingCard()->textEditor());
        windowKey(Qt::Key_X);
        switch (end) {
        case End::escape: windowKey(Qt::Key_Escape); break;
        case End::controlReturn: windowKey(Qt::Key_Return, Qt::ControlModifier); break;
        case End::saveButton: windowClick(page->editingCard()->saveButton()); break;
        }
        ASSERT_EQ(page->editingCard(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), &list());
        EXPECT_EQ(list().currentIndex().row(), row);
        EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{edited});
        windowKey(Qt::Key_Escape);
        EXPECT_TRUE(state.selectedSubtitleEventIds().isEmpty());
        windowKey(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(state.selectedSubtitleEventIds().size(), 1201);
        windowKey(Qt::Key_Escape);
    }
    // Two saved, one cancelled.
    EXPECT_EQ(active().document.events.at(37).text.plainText().count(QLatin1Char('x')), 2);
}

// The card opens whole in the middle of the list, or as near to it as the list's end allows.
TEST_F(PageTest, TheOpenedCardIsWhollyInView) {
    open();
    addLongGroup();
    show();
    const auto cardInView = [&] {
        SubtitleItemBoxView* card = page->editingCard();
        if (!card) return ::testing::AssertionFailure() << "no card";
        const QRect shown = list().viewport()->rect();
        if (!shown.contains(card->geometry()))
            return ::testing::AssertionFailure() << "card at y " << card->geometry().top() << ".." << card->geometry().bottom()
                                                 << " in a viewport of height " << shown.height();
        for (QWidget* part : std::initializer_list<QWidget*>{card->textEditor(), card->saveButton()})
            if (!part->isVisible() || !shown.contains(QRect(part->mapTo(list().viewport(), QPoint()), part->size())))
                return ::testing::AssertionFailure() << qPrintable(part->objectName()) << " out of view";
        return ::testing::AssertionSuccess();
    };
    const auto centred = [&] {
        const int offset = page->editingCard()->geometry().center().y() - list().viewport()->rect().center().y();
        return std::abs(offset) <= EventCardDelegate::kRowSpacing;
    };

    // A row at the bottom of the viewport, in the middle of the group.
    scrollToRow(300);
    windowDoubleClick(lastFullyShownRow());
    EXPECT_TRUE(cardInView());
    EXPECT_TRUE(centred());
    windowKey(Qt::Key_Escape);

    // The last row of the group: as low as the list goes.
    list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
    QApplication::processEvents();
    windowDoubleClick(1200);
    EXPECT_TRUE(cardInView());
    EXPECT_EQ(list().verticalScrollBar()->value(), list().verticalScrollBar()->maximum());
    windowKey(Qt::Key_Escape);

    // A new event from "Criar legenda" below the list, with the list scrolled to the top.
    list().verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    windowClick(find<QWidget>("addEventButton"));
    ASSERT_EQ(active().document.events.size(), 1202);
    EXPECT_TRUE(cardInView());
    EXPECT_EQ(QApplication::focusWidget(), page->editingCard()->textEditor());
}

// A card left in edit mode is saved as "Salvar" would when the window closes or the video goes; a
// draft that cannot be saved is dropped without a notice.
TEST_F(PageTest, AnOpenCardIsKeptWhenTheWindowClosesOrTheVideoGoes) {
    enum class Occasion { windowCloses, videoReplaced, videoClosed };
    for (const Occasion occasion : {Occasion::windowCloses, Occasion::videoReplaced, Occasion::videoClosed})
        for (const bool valid : {true, false}) {
            SCOPED_TRACE(testing::Message() << "occasion " << int(occasion) << (valid ? " valid" : " invalid"));
            open();
            const SubtitleGroup group = add(makeGroup("Aula", SubtitleGroupOrigin::manual(), {"um", "dois", "três"}));
            const QString file = groupFile(group.id);
            show();
            windowDoubleClick(1);
            ASSERT_NE(page->editingCard(), nullptr);
            windowKey(Qt::Key_End, Qt::ControlModifier);
            windowKey(Qt::Key_Exclam);
            if (!valid) page->editingCard()->timeField(SubtitleItemBoxView::TimingField::end)->setText("abc");
            switch (occasion) {
            case Occasion::windowCloses: window->close(); break;
            case Occasion::videoReplaced: state.setImportedVideo(makeVideo(dir.filePath("outra.mp4"))); break;
            case Occasion::videoClosed: state.closeCurrentVideo(); break;
            }
            QApplication::processEvents();
            ASSERT_TRUE(settle());
            EXPECT_EQ(page->editingCard(), nullptr);
            const QString expected = valid ? "dois!" : "dois";
            const auto archived = archivedGroup(group.id);
            ASSERT_TRUE(archived.has_value());
            EXPECT_EQ(archived->document.events.at(1).text.plainText(), expected);
            if (valid) {
                QFile written(file);
                EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << "no group file";
                const auto decoded = ASSCodec().decode(written.readAll());
                EXPECT_TRUE(decoded && decoded->events.size() == 3 && decoded->events.at(1).text.plainText() == expected);
            }
            EXPECT_EQ(toastTitle(), QString());
            page.reset();
            window.reset();
            state.closeCurrentVideo();
            QFile::remove(file);
        }
}

TEST_F(PageTest, CardTimeFieldsNudgeClampAndTakeTheCurrentTime) {
    open({}, 3.0);
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    show();
    doubleClick(0);
    SubtitleItemBoxView* card = page->editingCard();
    ASSERT_NE(card, nullptr);
    using Field = SubtitleItemBoxView::TimingField;
    EXPECT_EQ(card->draft(Field::start), "00:00:00");
    EXPECT_EQ(card->draft(Field::end), "00:00:00.900");
    QLineEdit* start = card->timeField(Field::start);
    QLineEdit* end = card->timeField(Field::end);
    windowClick(start);
    ASSERT_EQ(QApplication::focusWidget(), start);
    windowKey(Qt::Key_Up);
    EXPECT_EQ(card->draft(Field::start), "00:00:00.010");
    windowKey(Qt::Key_Down);
    windowKey(Qt::Key_Down);
    EXPECT_EQ(card->draft(Field::start), "00:00:00.000");
    // The end field ignores arrows while the start field has the focus.
    EXPECT_TRUE(card->nudgeTiming(Qt::Key_Up, Field::start));
    EXPECT_FALSE(card->nudgeTiming(Qt::Key_Up, Field::end));
    EXPECT_FALSE(card->nudgeTiming(Qt::Key_Left, Field::start));

    end->setText("00:00:05"); // past the 3 s video
    ASSERT_TRUE(waitFor([&] { return card->draft(Field::end) == "00:00:03.000"; }));
    state.setPlaybackTime(1.2344);
    card->currentTimeButton(Field::start)->click();
    EXPECT_EQ(card->draft(Field::start), "00:00:01.234");
}

TEST_F(PageTest, BadTimesAreRefusedWithTheirMessage) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    show();
    doubleClick(0);
    SubtitleItemBoxView* card = page->editingCard();
    ASSERT_NE(card, nullptr);
    using Field = SubtitleItemBoxView::TimingField;
    const SubtitleGroup before = active();
    const struct {
        const char* start;
        const char* end;
        const char* message;
    } cases[] = {
        {"1:2", "00:00:01", "Use o formato HH:MM:SS ou HH:MM:SS.mmm"},
        {"99999999999999999:00:00", "00:00:01", "Use o formato HH:MM:SS ou HH:MM:SS.mmm"},
        {"00:00:02", "00:00:01", "O início deve ser anterior ao fim."},
    };
    for (const auto& c : cases) {
        card->setDraft(Field::start, c.start);
        card->setDraft(Field::end, c.end);
        card->validateAndSaveTiming();
        ASSERT_TRUE(toasts.toast().has_value());
        EXPECT_EQ(toasts.toast()->title, "Horário inválido");
        EXPECT_EQ(toasts.toast()->message, QString::fromUtf8(c.message));
        EXPECT_EQ(page->editingCard(), card);
        EXPECT_EQ(active(), before);
    }
}

TEST_F(PageTest, OptionsAndContextMenus) {
    open();
    SubtitleGroup group = makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b"});
    CaptionAppearanceOverride custom;
    custom.fontScale = CaptionFieldOverride<double>::set(0.070);
    group.document.events[1].appearanceOverride = custom;
    add(group);
    show();

    // Context menu of the event with a style of its own, before anything was copied.
    onNextMenu([](QMenu* menu) {
        EXPECT_TRUE(action(menu, "Aplicar preset")->isEnabled());
        EXPECT_TRUE(action(menu, "Copiar estilo")->isEnabled());
        EXPECT_FALSE(action(menu, "Colar estilo")->isEnabled());
        EXPECT_TRUE(action(menu, "Reverter para o grupo")->isEnabled());
        action(menu, "Copiar estilo")->trigger();
        menu->close();
    });
    QContextMenuEvent openAt(QContextMenuEvent::Mouse, list().rowRect(1).center(), list().viewport()->mapToGlobal(list().rowRect(1).center()));
    QApplication::sendEvent(list().viewport(), &openAt);
    QApplication::processEvents();
    ASSERT_TRUE(StyleClipboard::contents().has_value());
    EXPECT_EQ(*StyleClipboard::contents(), CaptionAppearance::resolved(active().defaultStyle, custom));

    // Paste on the first event: it takes the copied look and becomes the only selection.
    onNextMenu([](QMenu* menu) {
        EXPECT_TRUE(action(menu, "Colar estilo")->isEnabled());
        action(menu, "Colar estilo")->trigger();
        menu->close();
    });
    QContextMenuEvent second(QContextMenuEvent::Mouse, list().rowRect(0).center(), list().viewport()->mapToGlobal(list().rowRect(0).center()));
    QApplication::sendEvent(list().viewport(), &second);
    QApplication::processEvents();
    EXPECT_EQ(state.selectedSubtitleEventIds(), idSet({0}));
    EXPECT_EQ(CaptionAppearance::resolved(active().defaultStyle, active().document.events[0].appearanceOverride),
              *StyleClipboard::contents());

    // The options button: duplicate, then delete after a cancelled and a confirmed confirmation.
    const QPoint options = EventCardDelegate::optionsRect(list().rowRect(0)).center();
    QTest::mouseMove(list().viewport(), options);
    onNextMenu([](QMenu* menu) { action(menu, "Duplicar")->trigger(); menu->close(); });
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, options);
    QApplication::processEvents();
    ASSERT_EQ(active().document.events.size(), 3);
    EXPECT_EQ(active().document.events[1].text.plainText(), "a");

    dialogs.alertAnswers = {1, 0};
    for (int attempt = 0; attempt < 2; ++attempt) {
        onNextMenu([](QMenu* menu) { action(menu, "Excluir")->trigger(); menu->close(); });
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, options);
        QApplication::processEvents();
    }
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts.first().title, "Excluir legenda?");
    EXPECT_EQ(active().document.events.size(), 2);
}

TEST_F(PageTest, TheAccentBarFollowsThePointerWhenRowsMoveUnderIt) {
    open();
    addLongGroup();
    show();
    QWidget* viewport = list().viewport();
    scrollToRow(10);
    click(11); // a selected row keeps its bar

    // Whether the row's card is drawn with the accent bar at its left edge.
    const auto barDrawn = [&](const QImage& shot, int row) {
        const QRect rect = list().rowRect(row);
        const qreal ratio = shot.devicePixelRatio();
        for (int x = rect.left(); x < rect.left() + 30; ++x) {
            const QColor seen = shot.pixelColor(QPoint(x, rect.center().y()) * ratio);
            const QColor accent = AppTheme::accent();
            if (std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green())
                    + std::abs(seen.blue() - accent.blue()) < 12)
                return true;
        }
        return false;
    };
    // The bar is drawn on the selected rows and the row under the pointer, and on no other shown row.
    const auto expectBarsOnSelectionAndPointer = [&](const char* when) {
        QApplication::processEvents();
        const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
        const QModelIndex under = viewport->rect().contains(pointer) ? list().indexAt(pointer) : QModelIndex();
        const QSet<QUuid> selected = state.selectedSubtitleEventIds();
        const QImage shot = viewport->grab().toImage();
        int shown = 0;
        for (int row = 0; row < list().model()->rowCount(); ++row) {
            const QRect rect = list().rowRect(row);
            if (rect.top() < 0 || rect.bottom() >= viewport->height()) continue;
            ++shown;
            const bool expected = selected.contains(active().document.events.at(row).id) || under.row() == row;
            EXPECT_EQ(barDrawn(shot, row), expected) << when << ": row " << row << (under.row() == row ? " (under the pointer)" : "");
        }
        EXPECT_GT(shown, 5) << when;
    };
    // Puts the pointer where the user's is when choosing `text` in the open menu, and chooses it.
    const auto chooseInMenu = [this](const QString& text) {
        onNextMenu([text](QMenu* menu) {
            QAction* chosen = action(menu, text);
            QCursor::setPos(menu->mapToGlobal(menu->actionGeometry(chosen).center()));
            chosen->trigger();
            menu->close();
        });
    };
    // Moves the pointer (the real one and its events) to `at` in the viewport.
    const auto pointAt = [&](QPoint at) {
        QCursor::setPos(viewport->mapToGlobal(at));
        QTest::mouseMove(viewport, at);
        QApplication::processEvents();
    };
    const auto openOptionsOf = [&](int row) {
        const QPoint spot = EventCardDelegate::optionsRect(list().rowRect(row)).center();
        pointAt(spot);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, spot);
        QApplication::processEvents();
    };

    pointAt(list().rowRect(13).center());
    expectBarsOnSelectionAndPointer("pointer on a row");

    // The menu's entry lies over another row (or outside the list): the row of the ⋮ button is not hovered
    // any more, and the copy inserted after it moves the rows below.
    chooseInMenu(QStringLiteral("Duplicar"));
    openOptionsOf(12);
    ASSERT_EQ(active().document.events.size(), 1202);
    expectBarsOnSelectionAndPointer("after Duplicar");

    // Deleting from the menu takes a row away under the still pointer.
    dialogs.alertAnswers = {0};
    chooseInMenu(QStringLiteral("Excluir"));
    openOptionsOf(14);
    ASSERT_EQ(active().document.events.size(), 1201);
    expectBarsOnSelectionAndPointer("after Excluir");

    // A deletion whose menu entry lay back over the list, at the same point as the ⋮ button.
    dialogs.alertAnswers = {0};
    onNextMenu([this](QMenu* menu) {
        QCursor::setPos(list().viewport()->mapToGlobal(list().rowRect(15).center()));
        action(menu, QStringLiteral("Excluir"))->trigger();
        menu->close();
    });
    openOptionsOf(15);
    ASSERT_EQ(active().document.events.size(), 1200);
    expectBarsOnSelectionAndPointer("after Excluir of the row under the pointer");

    // Scrolling under a still pointer brings other rows under it.
    pointAt(list().rowRect(14).center());
    scrollToRow(12);
    expectBarsOnSelectionAndPointer("after a short scroll");
    scrollToRow(60);
    expectBarsOnSelectionAndPointer("after a long scroll");
}

TEST_F(PageTest, EmbeddedCardsOfferOnlyCopyingAStyle) {
    state.setImportedVideo(makeVideo(dir.filePath("aula.mp4"), {makeStream(2, SubtitleCodec::srt)}));
    add(makeGroup("e", SubtitleGroupOrigin::embedded(2), {"a"}));
    StyleClipboard::copy(CaptionAppearance::defaultAppearance());
    show();
    onNextMenu([](QMenu* menu) {
        EXPECT_FALSE(action(menu, "Aplicar preset")->isEnabled());
        EXPECT_TRUE(action(menu, "Copiar estilo")->isEnabled());
        EXPECT_FALSE(action(menu, "Colar estilo")->isEnabled());
        EXPECT_FALSE(action(menu, "Reverter para o grupo")->isEnabled());
        menu->close();
    });
    QContextMenuEvent openAt(QContextMenuEvent::Mouse, list().rowRect(0).center(), list().viewport()->mapToGlobal(list().rowRect(0).center()));
    QApplication::sendEvent(list().viewport(), &openAt);
    QApplication::processEvents();
    // A double click does not open a card, and the options spot is only a click.
    doubleClick(0);
    EXPECT_EQ(page->editingCard(), nullptr);
}

TEST_F(PageTest, AFullRunThroughTheStore) {
    open();
    const SubtitleGroup group = add(makeGroup("Aula", SubtitleGroupOrigin::manual(), {"primeira"}));
    show();

    find<AppButton>("addEventButton")->click();
    QApplication::processEvents();
    ASSERT_EQ(active().document.events.size(), 2);
    SubtitleItemBoxView* card = page->editingCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->subtitleEvent().id, active().document.events.last().id);
    EXPECT_TRUE(page->viewModel().subtitleIdsStartingInEditMode().isEmpty());

    QTest::keyClicks(card->textEditor(), "Bom dia,");
    card->textEditor()->insertPlainText(" olá");
    card->timeField(SubtitleItemBoxView::TimingField::start)->setText("00:00:03");
    card->timeField(SubtitleItemBoxView::TimingField::end)->setText("00:00:04.250");
    ASSERT_EQ(QApplication::focusWidget(), card->textEditor()); // where the card put the cursor
    windowKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(page->editingCard(), nullptr);
    SubtitleEvent saved = active().document.events.last();
    EXPECT_EQ(saved.text, SubtitleText::plain("Bom dia, olá"));
    EXPECT_EQ(saved.start.toMillisecondsSaturating(), 3000);
    EXPECT_EQ(saved.end.toMillisecondsSaturating(), 4250);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines(decodedFile(group.id)->events), lines(active().document.events));
    EXPECT_EQ(archivedGroup(group.id)->document.events.last(), saved);

    page->viewModel().duplicateEvent(saved);
    ASSERT_TRUE(settle());
    EXPECT_EQ(active().document.events.size(), 3);
    EXPECT_EQ(lines(decodedFile(group.id)->events), lines(active().document.events));
    EXPECT_EQ(archivedGroup(group.id)->document.events.size(), 3);

    dialogs.alertAnswers = {0};
    page->confirmDeleteEvent(active().document.events.first());
    ASSERT_TRUE(settle());
    EXPECT_EQ(active().document.events.size(), 2);
    EXPECT_EQ(lines(decodedFile(group.id)->events), lines(active().document.events));
    EXPECT_EQ(archivedGroup(group.id)->document.events.size(), 2);
}

// On a long group a store change reaches the list as the rows it touched: an edited event repaints
// its own row, an added or removed one moves the rows after it, a look given to every selected
// event repaints them all; none of these resets the list.
TEST_F(PageTest, ALongListTakesEachStoreChangeAsTheRowsItTouched) {
    open();
    QStringList texts;
    for (int i = 0; i < 1200; ++i) texts << QStringLiteral("fala %1").arg(i);
    add(makeGroup("Filme", SubtitleGroupOrigin::manual(), texts));
    show();
    EventListModel& model = page->listModel();
    ListModelSpies spies(model);
    auto& [resets, changes, inserts, removals] = spies;
    const auto contentChanges = [&] { return spies.contentChanges(); };

    SubtitleEvent edited = active().document.events.at(600);
    edited.text = SubtitleText::plain("fala nova");
    page->viewModel().saveEvent(edited);
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{600, 600}}));
    EXPECT_EQ(model.data(model.index(600), Qt::DisplayRole).toString(), "fala nova");
    EXPECT_EQ(model.data(model.index(601), Qt::DisplayRole).toString(), "fala 601");

    changes.clear();
    page->viewModel().duplicateEvent(active().document.events.at(10));
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 11);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 11);
    ASSERT_EQ(model.rowCount(), 1201);
    // The rows after the copy show numbers one higher: they are repainted, the copy is new.
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{12, 1200}}));
    EXPECT_EQ(model.groupIndexAt(601), 601);
    EXPECT_EQ(model.data(model.index(601), Qt::DisplayRole).toString(), "fala nova");
    EXPECT_EQ(model.rowOf(active().document.events.last().id), 1200);

    changes.clear();
    dialogs.alertAnswers = {0};
    page->confirmDeleteEvent(active().document.events.at(3));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.at(0).at(1).toInt(), 3);
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{3, 1199}}));
    EXPECT_EQ(model.rowOf(active().document.events.at(599).id), 599);
    EXPECT_EQ(model.eventAt(600).text, SubtitleText::plain("fala nova"));

    changes.clear();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowPoint(0));
    windowKey(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(state.selectedSubtitleEventIds().size(), 1200);
    changes.clear();
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = "Mono";
    state.applyAppearanceToSelectedEvents(look);
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{0, 1199}}));
    for (const int row : {0, 599, 1199}) EXPECT_TRUE(model.hasStyleOverride(row)) << row;
    EXPECT_EQ(resets.size(), 0);
}

// A card saved in a long list changes its own row and nothing else: the list is not rebuilt, it keeps
// where it was scrolled to, its current row and the selection; under a search the row stays while its
// text still matches and leaves the list once it does not.
TEST_F(PageTest, SavingACardInALongListChangesOnlyItsRow) {
    open({}, 3600); // every event within the video: a card past its end is not saved
    addLongGroup();
    show();
    EventListModel& model = page->listModel();
    ListModelSpies spies(model);
    auto& [resets, changes, inserts, removals] = spies;
    const auto contentChanges = [&] { return spies.contentChanges(); };
    // Where the list was scrolled to while the card was open (opening it may scroll it into view).
    int scrolled = -1;
    const auto editRow = [&](int row, const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys) {
        windowDoubleClick(row);
        scrolled = list().verticalScrollBar()->value();
        if (!page->editingCard()) {
            ADD_FAILURE() << "no card opened on row " << row;
            return false;
        }
        changes.clear();
        for (const auto& [key, modifiers] : keys) windowKey(key, modifiers);
        windowKey(Qt::Key_Return, Qt::ControlModifier);
        return page->editingCard() == nullptr;
    };

    scrollToRow(600);
    const int row = 601;
    ASSERT_GE(lastFullyShownRow(), row + 1) << "the list shows too few rows for the case";
    const QUuid edited = active().document.events.at(row).id;
    ASSERT_TRUE(editRow(row, {{Qt::Key_X, Qt::NoModifier}}));
    const QString saved = active().document.events.at(row).text.plainText();
    EXPECT_TRUE(saved.contains(QLatin1Char('x'))) << saved.toStdString();
    EXPECT_EQ(model.data(model.index(row), Qt::DisplayRole).toString(), saved);
    EXPECT_EQ(model.data(model.index(row + 1), Qt::DisplayRole).toString(), "Legenda número 603");
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{row, row}}));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserts.size(), 0);
    EXPECT_EQ(removals.size(), 0);
    EXPECT_EQ(list().verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(list().currentIndex().row(), row);
    EXPECT_EQ(state.selectedSubtitleEventIds(), QSet<QUuid>{edited});
    EXPECT_EQ(model.rowCount(), 1201);

    // Under a search: "mero 60" lists 60 and 600 to 609.
    windowClick(find<QLineEdit>("eventSearch"));
    for (const char c : std::string("mero 60")) QTest::keyClick(window->windowHandle(), c);
    QApplication::processEvents();
    ASSERT_EQ(page->viewModel().searchText(), "mero 60");
    ASSERT_EQ(model.rowCount(), 11);
    resets.clear();
    const std::optional<int> listed = model.rowOf(active().document.events.at(605).id);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(editRow(*listed, {{Qt::Key_Y, Qt::NoModifier}}));
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{*listed, *listed}}));
    EXPECT_EQ(model.rowCount(), 11);
    // A look or times leave the search's rows as they are: a hidden event's edit repaints nothing.
    changes.clear();
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = "Mono";
    state.applyAppearanceToSelectedEvents(look);
    EXPECT_EQ(contentChanges(), (QList<std::pair<int, int>>{{*listed, *listed}}));
    EXPECT_TRUE(model.hasStyleOverride(*listed));
    changes.clear();
    SubtitleEvent hidden = active().document.events.at(700);
    hidden.end = Duration::fromMilliseconds(700950);
    page->viewModel().saveEvent(hidden);
    EXPECT_TRUE(contentChanges().isEmpty());
    EXPECT_EQ(model.rowCount(), 11);
    EXPECT_EQ(resets.size(), 0);
    // Its whole text replaced: it no longer matches and leaves the list, the others stay.
    ASSERT_TRUE(editRow(*listed, {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Z, Qt::NoModifier}}));
    EXPECT_EQ(active().document.events.at(605).text.plainText(), "z");
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_FALSE(model.rowOf(active().document.events.at(605).id));
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(PageTest, SavingACardKeepsAStyleSetWhileItWasOpen) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a"}));
    show();
    doubleClick(0);
    SubtitleItemBoxView* card = page->editingCard();
    ASSERT_NE(card, nullptr);
    // The style inspector sets a look on the selected (edited) event meanwhile.
    state.setSelectedEventsOverride(&CaptionAppearanceOverride::fontScale, CaptionFieldOverride<double>::set(0.08));
    ASSERT_TRUE(active().document.events.first().appearanceOverride.has_value());
    card = page->editingCard();
    ASSERT_NE(card, nullptr);
    card->setDraftSubtitleText("b");
    card->validateAndSaveTiming();
    const SubtitleEvent saved = active().document.events.first();
    EXPECT_EQ(saved.text, SubtitleText::plain("b"));
    ASSERT_TRUE(saved.appearanceOverride.has_value());
    EXPECT_EQ(saved.appearanceOverride->fontScale, CaptionFieldOverride<double>::set(0.08));
}

TEST_F(PageTest, TheCardStaysOnItsEventWhenRowsAreAddedAbove) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b", "c"}));
    show();
    doubleClick(2);
    ASSERT_NE(page->editingCard(), nullptr);
    const QUuid edited = page->editingCard()->subtitleEvent().id;
    page->viewModel().duplicateEvent(active().document.events[0]); // a row above the card
    QApplication::processEvents();
    ASSERT_NE(page->editingCard(), nullptr);
    EXPECT_EQ(page->editingCard()->subtitleEvent().id, edited);
    const int row = page->listModel().rowOf(edited).value();
    EXPECT_EQ(list().rowRect(row).height(), SubtitleItemBoxView::preferredHeight() + EventCardDelegate::kRowSpacing);
    EXPECT_EQ(list().rowRect(row - 1).height(), EventCardDelegate::kDisplayHeight + EventCardDelegate::kRowSpacing);
}

TEST_F(PageTest, ACardGoneBeforeItsTurnCommitsNothingLate) {
    open();
    add(makeGroup("g", SubtitleGroupOrigin::manual(), {"a", "b"}));
    show();
    doubleClick(0);
    SubtitleItemBoxView* card = page->editingCard();
    ASSERT_NE(card, nullptr);
    card->timeField(SubtitleItemBoxView::TimingField::end)->setText("00:00:00.500"); // a sync is now pending
    page.reset(); // the page and its card go before the pending work runs
    // The turns where the pending work would have run: nothing may be committed in them.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(active().document.events.first().text.plainText(), "a");
}

TEST_F(PageTest, ScreenshotsInLightAndDark) {
    open();
    QStringList texts;
    for (int i = 0; i < 30; ++i) texts << QStringLiteral("Legenda número %1 do vídeo de exemplo").arg(i + 1);
    SubtitleGroup group = makeGroup("Aula 1", SubtitleGroupOrigin::manual(), texts);
    group.languageCode = "pt";
    CaptionAppearanceOverride custom;
    custom.fontScale = CaptionFieldOverride<double>::set(0.05);
    group.document.events[3].appearanceOverride = custom;
    add(group);
    const QString folder = binaryPath("artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [look, name] : {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
        AppearanceController::apply(look);
        show(); // a page made in this appearance, as the shell makes it when the page opens
        window->resize(380, 900);
        QApplication::processEvents();
        page->viewModel().duplicateEvent(active().document.events[4]); // a new event shows its dot
        state.selectSubtitleEvent(active().document.events[0].id, false, false);
        doubleClick(1);
        ASSERT_NE(page->editingCard(), nullptr);
        QApplication::processEvents();
        const QImage shot = page->grab().toImage();
        EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("editor-page-%1.png").arg(name))));
        page.reset();
    }
    AppearanceController::apply(Appearance::light);
}

} // namespace
} // namespace norvelin::test

namespace norvelin::test {
namespace {

TEST(EditorTexts, HaveEnglishTranslations) {
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(localized(QStringLiteral("Todas as cenas")), QStringLiteral("All scenes"));
    EXPECT_EQ(localizedFormat(QStringLiteral("%@ • %lld legendas • %@ • %lld personalizadas"),
                              {QStringLiteral("PT"), 12, QStringLiteral("Montserrat"), 3}),
              QStringLiteral("PT • 12 subtitles • Montserrat • 3 customized"));
    EXPECT_EQ(localized(QStringLiteral("Horário inválido")), QStringLiteral("Invalid time"));
    GeneralState::shared().setAppLanguage(before);
}

} // namespace
} // namespace norvelin::test
