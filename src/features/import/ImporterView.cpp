/*
 * Builds the start screen and keeps it in step with two shared states. The constructor lays out a
 * vertically centred column (heading, feature line, select button, optional open-project link,
 * missing-tool notice, recent projects, short divider) above a tip area. The import state's
 * importing flag enables or disables every action through syncEnabled. The recent-projects list is
 * rebuilt from the app state whenever it changes. Widths that depend on the column's width, and
 * the elided project names, are recomputed on each resize and after each rebuild.
 */
#include "features/import/ImporterView.h"

#include "features/import/FilledRow.h"
#include "features/import/ImporterState.h"
#include "features/import/RelativeAge.h"
#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "media/MediaToolService.h"
#include "state/GlobalAppState.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"
#include "ui/OneLineWrappedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace norvelin {

namespace {

QLabel* symbolLabel(const QString& symbol, int extent, const QColor& tint) {
    auto* label = new QLabel;
    label->setFixedSize(extent, extent);
    // The pixmap is rendered at the label's device pixel ratio so the symbol stays sharp on
    // high-density screens.
    label->setPixmap(Icons::pixmap(symbol, QSize(extent, extent), tint, label->devicePixelRatioF()));
    return label;
}

QFrame* divider() { return new GlassDivider; }

} // namespace

ImporterView::ImporterView(ImporterState& importerState, GlobalAppState& appState, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_importerState(importerState), m_appState(appState), m_callbacks(std::move(callbacks)) {
    // The object names set throughout give each part a fixed name, so it can be looked up with
    // findChild, as resumeButtons and resizeEvent do.
    setObjectName(QStringLiteral("importerView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(16);

    m_mainColumn = new QWidget;
    auto* column = new QVBoxLayout(m_mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the last part split the spare height equally, which centres
    // the column's contents vertically.
    column->addStretch(1);
    addHeading(*column);
    addFeatureLine(*column);
    addSelectButton(*column);
    addOpenProjectLink(*column);
    addMissingToolNotice(*column);
    addRecentProjects(*column);
    addRecentsDivider(*column);
    column->addStretch(1);
    outer->addWidget(m_mainColumn, 1);
    outer->addLayout(buildTipArea());

    // Starting or ending an import re-enables or disables the select button, the link and every
    // resume button at once.
    connect(&importerState, &ImporterState::isImportingChanged, this, &ImporterView::syncEnabled);
    connect(&appState, &GlobalAppState::recentProjectsChanged, this, &ImporterView::rebuildRecents);
    // This first build also runs syncEnabled and the width pass, so the screen is complete before
    // it is first shown.
    rebuildRecents();
}

void ImporterView::addHeading(QVBoxLayout& column) {
    auto* headingLine = new QHBoxLayout;
    headingLine->setSpacing(8);
    headingLine->addStretch(1);
    headingLine->addWidget(themedLabel(localized(QStringLiteral("Legendou?")), AppTheme::titleFont(), AppTheme::textPrimary()));
    const QString appName = AppInfo::displayName();
    // The coloured app name follows the heading only when a display name exists; an empty name
    // leaves the heading alone on its line.
    if (!appName.isEmpty()) {
        QFont medium = AppTheme::titleFont();
        medium.setWeight(QFont::Medium);
        auto* name = themedLabel(appName, medium, AppTheme::accent());
        name->setObjectName(QStringLiteral("appName"));
        headingLine->addWidget(name);
    }
    headingLine->addStretch(1);
    column.addLayout(headingLine);
    column.addSpacing(4);
    auto* tagline = themedLabel(localized(QStringLiteral("Transcreva, edite e exporte seus vídeos com facilidade.")),
                                AppTheme::bodyFont(), AppTheme::textSecondary());
    column.addWidget(tagline, 0, Qt::AlignHCenter);
}

void ImporterView::addFeatureLine(QVBoxLayout& column) {
    column.addSpacing(8);
    auto* featureLine = new QHBoxLayout;
    featureLine->setSpacing(6);
    featureLine->addStretch(1);
    QLabel* featureIcon = symbolLabel(QStringLiteral("waveform"), 14, AppTheme::accent());
    featureIcon->setObjectName(QStringLiteral("featureIcon"));
    featureLine->addWidget(featureIcon);
    QLabel* featureText = themedLabel(localized(QStringLiteral("Transcrição automática")), AppTheme::captionFont(),
                                      AppTheme::textPrimary());
    featureText->setObjectName(QStringLiteral("featureText"));
    featureLine->addWidget(featureText);
    featureLine->addStretch(1);
    column.addLayout(featureLine);
}

void ImporterView::addSelectButton(QVBoxLayout& column) {
    column.addSpacing(24);
    m_select = new AppButton(localized(QStringLiteral("Selecionar vídeo")), QStringLiteral("pointer.arrow.rays"),
                             AppButtonVariant::primary, AppButtonSize::large, false, false, [this] {
                                 // Without an onSelectVideo callback the button still shows but a
                                 // click does nothing.
                                 if (m_callbacks.onSelectVideo) m_callbacks.onSelectVideo();
                             });
    m_select->setObjectName(QStringLiteral("selectVideo"));
    column.addWidget(m_select, 0, Qt::AlignHCenter);
}

void ImporterView::addOpenProjectLink(QVBoxLayout& column) {
    // No callback means no link: m_openProject stays null, which syncEnabled checks and
    // openProjectLink() returns.
    if (!m_callbacks.onOpenProject) return;
    column.addSpacing(4);
    m_openProject = new QPushButton(localized(QStringLiteral("Abrir projeto…")));
    m_openProject->setObjectName(QStringLiteral("openProject"));
    m_openProject->setFlat(true);
    m_openProject->setCursor(Qt::PointingHandCursor);
    m_openProject->setFont(AppTheme::bodyFont());
    m_openProject->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; } QPushButton:disabled { color: %2; }")
                                     .arg(AppTheme::accent().name(QColor::HexArgb), AppTheme::textTertiary().name(QColor::HexArgb)));
    connect(m_openProject, &QPushButton::clicked, this, [this] { m_callbacks.onOpenProject(); });
    column.addWidget(m_openProject, 0, Qt::AlignHCenter);
}

// Without ffmpeg or ffprobe no video opens: the start screen says so before the user tries.
void ImporterView::addMissingToolNotice(QVBoxLayout& column) {
    // The tool check runs once, when the screen is built; installing a tool later does not remove
    // the notice.
    const auto missing = MediaToolService::missingTool();
    if (!missing) return;
    column.addSpacing(12);
    QLabel* notice = themedLabel(MediaToolService::missingToolMessage(*missing), AppTheme::bodyFont(), AppTheme::danger());
    notice->setObjectName(QStringLiteral("missingToolNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignHCenter);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed width lets the layout give the wrapped lines their full height.
    notice->setFixedWidth(340);
    column.addWidget(notice, 0, Qt::AlignHCenter);
}

void ImporterView::addRecentProjects(QVBoxLayout& column) {
    m_recentBlock = new QWidget;
    m_recentBlock->setObjectName(QStringLiteral("recentProjects"));
    auto* recent = new QVBoxLayout(m_recentBlock);
    recent->setContentsMargins(0, 16, 0, 0);
    recent->setSpacing(4);
    recent->addWidget(themedLabel(localized(QStringLiteral("Continuar")), AppTheme::captionFont(), AppTheme::textSecondary()));
    // A resumed project's work is read before it opens: the list says so meanwhile.
    QLabel* resuming = themedLabel(localized(QStringLiteral("Carregando...")), AppTheme::captionFont(), AppTheme::textSecondary());
    resuming->setObjectName(QStringLiteral("resumeLoading"));
    // The loading line follows the app state's resuming flag. Because the label is the
    // connection's context, the connection ends when the label is destroyed.
    resuming->setVisible(m_appState.isResumingProject());
    connect(&m_appState, &GlobalAppState::resumingProjectChanged, resuming,
            [resuming, &appState = m_appState] { resuming->setVisible(appState.isResumingProject()); });
    recent->addWidget(resuming);
    // Rows go into this inner layout, below the title and loading line, so rebuildRecents can
    // empty it without touching them.
    m_recentRows = new QVBoxLayout;
    m_recentRows->setSpacing(4);
    recent->addLayout(m_recentRows);
    column.addWidget(m_recentBlock, 0, Qt::AlignHCenter);
}

// The short rule closes the list of recent projects; without the list it would hang under the links.
void ImporterView::addRecentsDivider(QVBoxLayout& column) {
    column.addSpacing(4);
    m_shortDivider = divider();
    m_shortDivider->setObjectName(QStringLiteral("recentsDivider"));
    column.addWidget(m_shortDivider, 0, Qt::AlignHCenter);
    column.addSpacing(4);
}

QVBoxLayout* ImporterView::buildTipArea() {
    auto* tipArea = new QVBoxLayout;
    tipArea->setSpacing(0);
    tipArea->addSpacing(8);
    tipArea->addWidget(divider());
    tipArea->addSpacing(8);
    auto* tip = new FilledRow(8);
    tip->setObjectName(QStringLiteral("tip"));
    auto* tipLine = new QHBoxLayout(tip);
    tipLine->setContentsMargins(8, 4, 8, 4);
    // The lightbulb is drawn at 12 px, smaller than the recent rows' 16 px clock.
    tipLine->addWidget(symbolLabel(QStringLiteral("lightbulb.max"), 12, AppTheme::textSecondary()));
    // The tip wraps rather than set the screen's minimum width: at the window's smallest size it fits.
    QLabel* tipText = themed(new OneLineWrappedLabel(localized(QStringLiteral("Dica: quanto mais claro o áudio, melhor a precisão da transcrição."))),
                             AppTheme::captionFont(), AppTheme::textSecondary());
    tipText->setObjectName(QStringLiteral("tipText"));
    tipLine->addWidget(tipText, 1);
    // Beside a stretch rather than aligned left: an aligned item is given the height its text needs at
    // the column's full width, while it is laid out at its own narrower width, where it wraps.
    auto* tipRow = new QHBoxLayout;
    tipRow->setSpacing(0);
    tipRow->addWidget(tip);
    tipRow->addStretch(1);
    tipArea->addLayout(tipRow);
    return tipArea;
}

QWidget* ImporterView::recentRow(const ProjectRecentEntry& entry) {
    auto* row = new FilledRow(8);
    row->setProperty("sessionKey", entry.sessionKey);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);

    auto* resume = new QPushButton;
    resume->setObjectName(QStringLiteral("resumeRecent"));
    resume->setFlat(true);
    resume->setCursor(Qt::PointingHandCursor);
    resume->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* label = new QHBoxLayout(resume);
    label->setContentsMargins(0, 0, 0, 0);
    auto* clock = symbolLabel(QStringLiteral("clock.arrow.circlepath"), 16, AppTheme::accent());
    // Clicks on the clock and the two labels pass through to the resume button under them, so the
    // whole left part of the row resumes.
    clock->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(clock);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = themedLabel({}, AppTheme::bodyFont(), AppTheme::textPrimary());
    name->setObjectName(QStringLiteral("recentName"));
    // An ignored horizontal policy keeps a long name from widening the row; resizeEvent fits the
    // text into the room instead.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The untouched name is kept here because the label's own text is replaced by a shortened copy
    // on every resize.
    name->setProperty("fullText", entry.displayName);
    name->setToolTip(entry.displayName);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    auto* age = themedLabel(relativeAge(entry.updatedAt, QDateTime::currentDateTimeUtc()), AppTheme::captionFont(),
                            AppTheme::textSecondary());
    age->setObjectName(QStringLiteral("recentAge"));
    age->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(age);
    label->addLayout(texts, 1);
    // A push button takes its size hint from its own text and icon, both empty here, not from the
    // layout placed inside it. So its height is set to the two labels' heights plus 6 pixels.
    resume->setMinimumHeight(name->sizeHint().height() + age->sizeHint().height() + 6);
    // The entry is copied into the lambda, so the callback still gets it after the list it came
    // from is replaced.
    connect(resume, &QPushButton::clicked, this, [this, entry] {
        if (m_callbacks.onResumeRecent) m_callbacks.onResumeRecent(entry);
    });
    line->addWidget(resume, 1);

    auto* remove = new QPushButton;
    remove->setObjectName(QStringLiteral("removeRecent"));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    remove->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), AppTheme::textSecondary()));
    remove->setToolTip(localized(QStringLiteral("Remover dos recentes")));
    remove->setAccessibleName(localized(QStringLiteral("Remover dos recentes")));
    connect(remove, &QPushButton::clicked, this, [this, key = entry.sessionKey] {
        // Deferred: the click's own button goes with the rebuilt list.
        QMetaObject::invokeMethod(this, [this, key] { m_appState.removeRecentProject(key); }, Qt::QueuedConnection);
    });
    line->addWidget(remove);
    return row;
}

void ImporterView::rebuildRecents() {
    // Taking item 0 until none is left empties the layout. The row widgets are deleted later, on
    // return to the event loop, not in the middle of the current event.
    while (QLayoutItem* item = m_recentRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Without waiting: while the archive is still read in the background, the list comes when it is.
    const QList<ProjectRecentEntry> entries = m_appState.loadedRecentProjects();
    // At most kMaxRecentRows rows are shown: eight entries give five rows, newest first as the
    // list gives them.
    for (qsizetype i = 0; i < entries.size() && i < kMaxRecentRows; ++i) m_recentRows->addWidget(recentRow(entries[i]));
    // The block and its closing divider are hidden together, so an empty list leaves no title or
    // rule behind.
    m_recentBlock->setVisible(!entries.isEmpty());
    m_shortDivider->setVisible(!entries.isEmpty());
    // New rows start enabled, so they take the current importing state here.
    syncEnabled();
    // A null event tells resizeEvent to skip the base handler and only reapply the widths and
    // shortened names for the new rows.
    resizeEvent(nullptr);
}

void ImporterView::syncEnabled() {
    const bool importing = m_importerState.isImporting();
    // The AppButton takes a disabled flag, while the plain push buttons use setEnabled.
    m_select->setDisabledFlag(importing);
    if (m_openProject) m_openProject->setEnabled(!importing);
    for (QPushButton* resume : resumeButtons()) resume->setEnabled(!importing);
}

QList<QPushButton*> ImporterView::resumeButtons() const {
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_recentRows->count(); ++i)
        if (QWidget* row = m_recentRows->itemAt(i)->widget())
            buttons << row->findChild<QPushButton*>(QStringLiteral("resumeRecent"));
    return buttons;
}

QList<QPushButton*> ImporterView::removeButtons() const {
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_recentRows->count(); ++i)
        if (QWidget* row = m_recentRows->itemAt(i)->widget())
            buttons << row->findChild<QPushButton*>(QStringLiteral("removeRecent"));
    return buttons;
}

void ImporterView::resizeEvent(QResizeEvent* event) {
    // A real event goes to the base class first; the null event from rebuildRecents skips it.
    if (event) QWidget::resizeEvent(event);
    const int width = m_mainColumn->width();
    // The recent block takes 55% of the column and the divider 40%, with floors of 120 and 40. A
    // 400 px column gives 220 and 160; a 200 px column gives 120 and 80.
    m_recentBlock->setFixedWidth(std::max(120, int(width * 0.55)));
    m_shortDivider->setFixedWidth(std::max(40, int(width * 0.4)));
    // Names longer than the row show one shortened line.
    for (QLabel* name : m_recentBlock->findChildren<QLabel*>(QStringLiteral("recentName"))) {
        // The text room is the block's width less 80 for the clock, margins and remove button, but
        // never under 40: a 220 px block leaves 140 px.
        const int room = std::max(40, m_recentBlock->width() - 80);
        // Each name is shortened from its full text, not from its current text, so widening the
        // window brings back characters cut off earlier.
        name->setText(name->fontMetrics().elidedText(name->property("fullText").toString(), Qt::ElideRight, room));
    }
}

} // namespace norvelin
