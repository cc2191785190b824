// The whole workflow in the real window, as a new user goes through it: import a video with speech
// and an embedded subtitle stream, transcribe, edit, translate, style, watch, export, quit; then a
// fresh application on the same data folder resumes the same work.
//
// Real tools throughout: ffmpeg, the generated whisper model, Apertium, the GStreamer player. The
// steps touch the window only through its widgets and the scripted file dialogs; the session store
// is only read, to check what the user sees.
#include "e2e/WindowDriver.h"

#include "TranscriptionFixtures.h"
#include "app/GlobalMenuState.h"
#include "app/RootActions.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellBackend.h"
#include "foundation/GeneralState.h"
#include "foundation/Utils.h"
#include "state/GlobalAppState.h"
#include "support/TestEnvironment.h"
#include "ui/PlayerView.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#ifdef NORVELIN_HAVE_LIBASS
extern "C" {
#include <ass/ass.h>
}
#endif

using namespace norvelin;
using namespace norvelin::e2e;
using test::waitFor;

namespace {

// A place of the window that a step needs: without it the step, and the workflow, is broken.
#define REQUIRE_PLACE(backend, place, step)                                                                      \
    ASSERT_TRUE((backend).providesPlace(place)) << step << ": its feature is not installed in the window"

const QString kEditedText = QStringLiteral("Texto editado no cartão");
const qint64 kEditedEndMs = 1200;
const QString kGroupColour = QStringLiteral("#FF0000");

QString home() { return test::sandboxRoot(); }

// 4 s of flat grey video (so a red caption is the only red on screen), spoken English from flite,
// and one embedded SRT stream with a title and a language.
QString makeSpeechVideoWithSubtitles() {
    const QString folder = home() + QStringLiteral("/media");
    QDir().mkpath(folder);
    const QString srt = folder + QStringLiteral("/embedded.srt");
    test::writeFile(srt, "1\n00:00:00,500 --> 00:00:02,000\nLegenda embutida\n\n"
                         "2\n00:00:02,500 --> 00:00:03,500\nSegunda linha\n\n");
    const QString path = folder + QStringLiteral("/entrevista.mkv");
    QString error;
    const bool made = test::runFfmpeg(
        {"-y", "-f", "lavfi", "-i", "color=c=0x808080:size=320x240:rate=10", "-f", "lavfi", "-i",
         "flite=text='Hello world. This is a test.':voice=slt,apad=whole_dur=4", "-i", srt, "-map", "0:v", "-map",
         "1:a", "-map", "2:s", "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
         "aac", "-c:s", "srt", "-metadata:s:s:0", "language=por", "-metadata:s:s:0", "title=Original", path},
        &error);
    EXPECT_TRUE(made) << error.toStdString();
    return path;
}

std::optional<SubtitleGroup> groupOf(const GlobalAppState& session, SubtitleGroupOrigin::Kind kind) {
    for (const SubtitleGroup& group : session.subtitleGroups())
        if (group.origin.kind == kind) return group;
    return std::nullopt;
}

// What the session holds, for failure messages.
std::string describeGroups(const GlobalAppState& session) {
    QStringList lines;
    for (const SubtitleGroup& group : session.subtitleGroups()) {
        QStringList texts;
        for (const SubtitleEvent& event : group.document.events) texts << event.text.plainText();
        lines << QStringLiteral("%1 [kind %2, %3]: %4")
                     .arg(group.name)
                     .arg(int(group.origin.kind))
                     .arg(group.languageCode.value_or(QStringLiteral("-")), texts.join(QStringLiteral(" | ")));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

bool isActive(const GlobalAppState& session, const SubtitleGroup& group) {
    const auto& active = session.activeSubtitleSelection();
    return active && active->kind == SubtitleGroupSelection::Kind::userGroup && active->id == group.id;
}

qint64 milliseconds(const Duration& time) {
    return qint64(time.seconds()) * 1000 + qint64(time.subsecondAttoseconds() / 1'000'000'000'000'000);
}

// Picks the item with that data (or text) from a combo box through its popup, as a click would.
bool chooseComboItem(QComboBox* combo, const QString& value) {
    int row = combo->findData(value);
    if (row < 0) row = combo->findText(value, Qt::MatchContains);
    if (row < 0) return false;
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    if (!waitFor([&] { return list->isVisible(); })) return false;
    list->setCurrentIndex(list->model()->index(row, combo->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    return waitFor([&] { return combo->currentIndex() == row && !list->isVisible(); });
}

// Opens a page of the left column from the menu (going back from another page first), unless the
// page is already showing.
bool openMenuPage(const QString& page, const QString& row) {
    if (findVisible(page)) return true;
    if (QWidget* back = findVisible(QStringLiteral("pageBack"))) click(back);
    QWidget* entry = waitForWidget(row);
    if (!entry) return false;
    click(entry);
    return true;
}

QListView* eventList() { return findVisible<QListView>(QStringLiteral("eventList")); }

QPoint rowCentre(QListView* list, int row) { return list->visualRect(list->model()->index(row, 0)).center(); }

// The event list's row of that event, or -1.
int rowOfText(QListView* list, const QString& text) {
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 0).data(Qt::DisplayRole).toString().contains(text)
            || list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString().contains(text))
            return row;
    return -1;
}

// Red caption pixels in the picture: the grey video and its bars have none. At the preview's size the
// caption is small (drawn at the size of the exported video's) and its letters blend with the grey.
int redPixels(const QImage& image) {
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = QColor::fromRgb(rgb.pixel(x, y));
            if (c.red() > 150 && c.red() - c.green() > 50 && c.red() - c.blue() > 50) ++count;
        }
    return count;
}

QJsonObject groupsSnapshot(const GlobalAppState& session) {
    QJsonArray groups;
    for (const SubtitleGroup& group : session.subtitleGroups()) groups.append(group.toJson());
    return QJsonObject{{QStringLiteral("groups"), groups}};
}

QString snapshotPath() { return home() + QStringLiteral("/e2e-groups.json"); }

QJsonObject ffprobe(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    if (!probe.waitForFinished(test::kPatientMs)) return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

QByteArray extractSubtitleStream(const QString& video, int subtitleOrdinal) {
    const QString out = home() + QStringLiteral("/exported-%1.ass").arg(subtitleOrdinal);
    QString error;
    if (!test::runFfmpeg({"-y", "-i", video, "-map", QStringLiteral("0:s:%1").arg(subtitleOrdinal), "-c:s", "copy", out},
                         &error))
        return {};
    return test::readAll(out);
}

#ifdef NORVELIN_HAVE_LIBASS
// How many pixels libass inks for the script at that time, with the fonts attached to the export.
int inkedPixels(const QByteArray& script, const QString& video, qint64 atMs) {
    const QString fonts = home() + QStringLiteral("/exported-fonts");
    QDir(fonts).removeRecursively();
    QDir().mkpath(fonts);
    QProcess dump;
    dump.setWorkingDirectory(fonts);
    dump.start(QStringLiteral("ffmpeg"), {"-v", "error", "-dump_attachment:t", "", "-y", "-i", video});
    dump.waitForFinished(test::kPatientMs);
    ASS_Library* library = ass_library_init();
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
    ass_set_fonts_dir(library, QFile::encodeName(fonts).constData());
    ASS_Renderer* renderer = ass_renderer_init(library);
    ass_set_frame_size(renderer, 640, 480);
    ass_set_storage_size(renderer, 320, 240);
    ass_set_fonts(renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    QByteArray bytes = script;
    ASS_Track* track = ass_read_memory(library, bytes.data(), size_t(bytes.size()), nullptr);
    int inked = 0;
    if (track) {
        int changed = 0;
        for (ASS_Image* img = ass_render_frame(renderer, track, atMs, &changed); img; img = img->next)
            for (int y = 0; y < img->h; ++y)
                for (int x = 0; x < img->w; ++x)
                    if (img->bitmap[y * img->stride + x] > 0) ++inked;
        ass_free_track(track);
    }
    ass_renderer_done(renderer);
    ass_library_done(library);
    return inked;
}
#endif

struct RunningApp {
    ScriptedUserDialogs* dialogs = nullptr;
    std::unique_ptr<NorvelinApp> app;

    RunningApp() {
        // The export reveals its file; makeApp's revealer opens no file manager.
        app = makeApp(&dialogs);
        app->showWindow();
        app->window()->move(0, 0);
        app->window()->resize(1120, 640);
        if (!waitFor([&] { return app->window()->isVisible(); })) ADD_FAILURE() << "the window does not show";
        // The window manager gives the size a moment after the show.
        EXPECT_TRUE(waitFor([&] { return app->window()->size() == QSize(1120, 640); },
                            [&] { return std::to_string(app->window()->width()) + "x" + std::to_string(app->window()->height()); }))
            << "the window does not take its size";
    }
    ShellBackend& backend() const { return app->backend(); }
    GlobalAppState& session() const { return dynamic_cast<SessionShellBackend&>(app->backend()).session(); }
    QString asked() const { return dialogs->asked.join(QStringLiteral("\n")); }

    // Quits the way the window does: closes it, lets pending saves reach the disk, ends the app.
    void quit() {
        app->window()->close();
        waitFor([&] { return !session().hasPendingSave(); });
        // What quitting does: the saves handed to the writer are on disk before the app ends.
        session().flushPendingSave();
        app.reset();
    }
};

} // namespace

TEST(Workflow, FromAnEmptyDataFolderToAnExportedVideoAndBackTheNextDay) {
    // The speech model of this run: the generated one, whose decoding says "Hello world | this is a test".
    qputenv("NORVELIN_WHISPER_MODEL", test::defaultTinyModel().toLocal8Bit());
    GeneralState::shared().setAppAppearance(AppAppearancePreference::light);
    const QString video = makeSpeechVideoWithSubtitles();
    ASSERT_TRUE(QFileInfo(video).isFile());
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(QDir(dataFolder + QStringLiteral("/Norvelin")).exists()) << "the data folder starts empty";

    RunningApp run;
    Screenshots shots(run.app->window());
    ShellBackend& backend = run.backend();
    GlobalAppState& session = run.session();

    // --- Start screen.
    REQUIRE_PLACE(backend, ShellPlace::importScreen, "start screen");
    QWidget* select = waitForWidget(QStringLiteral("selectVideo"));
    ASSERT_TRUE(select) << "the start screen offers to pick a video";
    shots.take(QStringLiteral("start-screen"));

    // --- Pick the video; the preview shows while the copy runs in the background.
    run.dialogs->openAnswers.push_back(video);
    click(findVisible(QStringLiteral("selectVideo")));
    ASSERT_TRUE(waitFor([&] { return backend.hasOpenVideo(); })) << run.asked().toStdString();
    REQUIRE_PLACE(backend, ShellPlace::preview, "preview");
    ASSERT_TRUE(waitForWidget(QStringLiteral("videoPreview"))) << "the preview replaces the start screen";
    shots.take(QStringLiteral("preview-during-copy"));
    ASSERT_TRUE(waitFor([&] { return backend.hasCompleteVideo() && !backend.isImporting() && !backend.isBackgroundWorking(); }))
        << "the background copy finishes";

    // --- Audio page: transcribe.
    REQUIRE_PLACE(backend, ShellPlace::audioPage, "Audio page");
    ASSERT_TRUE(openMenuPage(QStringLiteral("transcribeButton"), QStringLiteral("menuRowAudio")))
        << "the menu offers the Audio page once a video is open";
    QWidget* transcribe = waitForWidget(QStringLiteral("transcribeButton"));
    ASSERT_TRUE(transcribe) << "the Audio page offers to transcribe";
    if (auto* language = findVisible<QComboBox>(QStringLiteral("languagePicker"))) {
        ASSERT_TRUE(chooseComboItem(language, QStringLiteral("en"))) << "English is offered for the transcription";
    }
    shots.take(QStringLiteral("audio-page"));
    click(findVisible(QStringLiteral("transcribeButton")));
    ASSERT_TRUE(waitFor([&] { return groupOf(session, SubtitleGroupOrigin::Kind::transcription).has_value()
                                     && !backend.isTranscribing(); }))
        << "the transcription makes its group; asked:\n" << run.asked().toStdString();
    const SubtitleGroup transcribed = *groupOf(session, SubtitleGroupOrigin::Kind::transcription);
    ASSERT_EQ(transcribed.document.events.size(), 2) << "the model's two sentences";
    EXPECT_TRUE(transcribed.document.events[0].text.plainText().contains(QStringLiteral("Hello world")));

    // --- Subtitle page: the app opens it once the transcription's file is written (after the group is
    // made; going back to the menu before that would race it); the transcription group is active.
    REQUIRE_PLACE(backend, ShellPlace::subtitlesPage, "Subtitle page");
    ASSERT_TRUE(waitForWidget(QStringLiteral("subtitlesPage"))) << "the Subtitle page opens once the transcription is saved";
    EXPECT_TRUE(isActive(session, transcribed)) << "the new transcription group is the active one";
    auto* picker = findVisible<QComboBox>(QStringLiteral("groupPicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText().toStdString(), transcribed.name.toStdString());
    QListView* list = eventList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 2; }));

    // Edit the first event's text and end time in its card.
    doubleClickAt(list->viewport(), rowCentre(list, 0));
    ASSERT_TRUE(waitForWidget(QStringLiteral("eventCardEditor"))) << "a double click opens the card in edit mode";
    shots.take(QStringLiteral("subtitle-page-card-editing"));
    auto* text = findVisible<QPlainTextEdit>(QStringLiteral("eventCardText"));
    auto* end = findVisible<QLineEdit>(QStringLiteral("eventCardEnd"));
    ASSERT_TRUE(text && end);
    typeInto(text, kEditedText);
    typeInto(end, Utils::formatMilliseconds(kEditedEndMs, false));
    click(findVisible(QStringLiteral("eventCardSave")));
    ASSERT_TRUE(waitFor([&] {
        const auto group = session.activeSubtitleGroup();
        return group && !group->document.events.isEmpty()
               && group->document.events[0].text.plainText() == kEditedText
               && milliseconds(group->document.events[0].end) == kEditedEndMs;
    })) << "the card saves the new text and end time";
    ASSERT_TRUE(waitFor([&] { return !findVisible(QStringLiteral("eventCardEditor")); })) << "saving closes the card";

    // Add an event, then delete the model's second sentence.
    click(waitForWidget(QStringLiteral("addEventButton")));
    ASSERT_TRUE(waitFor([&] {
        const auto group = session.activeSubtitleGroup();
        return group && group->document.events.size() == 3;
    }))
        << "the add button adds an event";
    // The new event opens in its card: give it words and save.
    ASSERT_TRUE(waitFor([&] { return findVisible(QStringLiteral("eventCardEditor")) != nullptr; }))
        << "the new event did not open in its card";
    typeInto(findVisible<QPlainTextEdit>(QStringLiteral("eventCardText")), QStringLiteral("The new line"));
    click(findVisible(QStringLiteral("eventCardSave")));
    ASSERT_TRUE(waitFor([&] { return !findVisible(QStringLiteral("eventCardEditor")); }));
    list = eventList();
    const QUuid secondId = transcribed.document.events[1].id;
    int secondRow = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (rowOfText(list, QStringLiteral("this is a test")) == row) secondRow = row;
    ASSERT_GE(secondRow, 0) << "the second sentence is listed";
    clickAt(list->viewport(), rowCentre(list, secondRow));
    QTest::mouseMove(list->viewport(), rowCentre(list, secondRow));
    run.dialogs->alertButtons.push_back(QStringLiteral("Excluir"));
    // The row's options button sits at the right end of its card.
    const QRect rowRect = list->visualRect(list->model()->index(secondRow, 0));
    const auto deleted = chooseFromPopup(
        [&] { clickAt(list->viewport(), QPoint(rowRect.right() - 24, rowRect.center().y())); }, {QStringLiteral("Excluir")});
    ASSERT_FALSE(deleted) << deleted->toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto group = session.activeSubtitleGroup();
        return group && group->document.events.size() == 2
               && std::none_of(group->document.events.begin(), group->document.events.end(),
                               [&](const SubtitleEvent& e) { return e.id == secondId; });
    })) << "the confirmed delete removes the event; asked:\n" << run.asked().toStdString();

    // --- Translate the group to Spanish.
    QWidget* translationButton = waitForWidget(QStringLiteral("translationMenuButton"));
    ASSERT_TRUE(translationButton) << "the Subtitle page offers the translation menu";
    const auto chosen = chooseFromPopup([&] { click(translationButton); }, {QStringLiteral("translateTo.es")});
    ASSERT_FALSE(chosen) << chosen->toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto group = groupOf(session, SubtitleGroupOrigin::Kind::translation);
        return group && group->languageCode == QStringLiteral("es") && group->document.events.size() == 2;
    })) << "Apertium makes the Spanish group; asked:\n" << run.asked().toStdString() << "\ngroups:\n"
                 << describeGroups(session) << "\nmenu status: "
                 << (findVisible<QLabel>(QStringLiteral("translationProgressLabel"))
                         ? findVisible<QLabel>(QStringLiteral("translationProgressLabel"))->text().toStdString()
                         : std::string("-"));
    const SubtitleGroup spanishGroup = *groupOf(session, SubtitleGroupOrigin::Kind::translation);
    EXPECT_NE(spanishGroup.document.events[0].text.plainText(), kEditedText) << "the text is translated";

    // --- Style: one event with a template, the group with a colour.
    REQUIRE_PLACE(backend, ShellPlace::templatesPanel, "templates inspector");
    ASSERT_TRUE(waitForWidget(QStringLiteral("templatesView"))) << "the inspector shows beside the Subtitle page";
    list = eventList();
    ASSERT_TRUE(list && list->model()->rowCount() >= 1);
    const auto styledBefore = session.activeSubtitleGroup();
    ASSERT_TRUE(styledBefore);
    const QUuid styledId = styledBefore->document.events[0].id;
    clickAt(list->viewport(), rowCentre(list, 0));
    const auto preset = chooseFromPopup(
        [&] {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowCentre(list, 0), list->viewport()->mapToGlobal(rowCentre(list, 0)));
            QApplication::sendEvent(list->viewport(), &menuEvent);
        },
        {QStringLiteral("Aplicar preset"), QString()});
    ASSERT_FALSE(preset) << preset->toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto group = session.activeSubtitleGroup();
        return group && group->document.events[0].id == styledId && group->document.events[0].appearanceOverride;
    })) << "the preset styles that one event";

    if (auto* groupScope = findButtonByText(QStringLiteral("Grupo"))) click(groupScope);
    QLineEdit* colour = nullptr;
    for (QLineEdit* field : findVisible(QStringLiteral("templatesView"))->findChildren<QLineEdit*>())
        if (field->isVisible() && field->placeholderText() == QStringLiteral("Cor do texto")) colour = field;
    ASSERT_TRUE(colour) << "the inspector offers the text colour";
    typeInto(colour, kGroupColour);
    QTest::keyClick(colour, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        const auto group = session.activeSubtitleGroup();
        return group && group->defaultStyle.textColor.hex
               && group->defaultStyle.textColor.hex->toUpper().startsWith(kGroupColour);
    })) << "the group's text colour is red";
    shots.take(QStringLiteral("inspector"));

    // --- Seek with the player's position slider to where only the new event shows: its caption is
    // drawn in the group's red over the video.
    QWidget* player = waitForWidget(QStringLiteral("previewPlayer"));
    ASSERT_TRUE(player);
    QSlider* position = nullptr;
    for (QSlider* slider : player->findChildren<QSlider*>())
        if (slider->toolTip() == QStringLiteral("Posição")) position = slider;
    ASSERT_TRUE(position) << "the player has a position slider";
    ASSERT_TRUE(waitFor([&] { return position->maximum() > 3000; })) << "the player knows the video's length";
    position->setSliderDown(true);
    position->setSliderPosition(1600);
    position->setSliderDown(false);
    // The picture only: the player's controls carry the accent colour.
    VideoSurface* surface = player->findChild<VideoSurface*>();
    ASSERT_TRUE(surface) << "the player shows a video surface";
    auto playerPicture = [&] { return surface->grab().toImage(); };
    EXPECT_TRUE(waitFor([&] { return redPixels(playerPicture()) > 30; }))
        << "the group's red caption is drawn over the video at 1.6 s";
    shots.take(QStringLiteral("caption-over-video"));

    // --- Export to MKV through the export sheet.
    const QString exportFolder = home() + QStringLiteral("/exports");
    QDir().mkpath(exportFolder);
    auto* exportButton = qobject_cast<QToolButton*>(waitForWidget(QStringLiteral("exportMenuButton")));
    ASSERT_TRUE(exportButton);
    const auto exportChosen =
        chooseFromPopup([&] { click(exportButton); }, {QStringLiteral("Exportar vídeo…")});
    ASSERT_FALSE(exportChosen) << exportChosen->toStdString();
    QFileDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) sheet = dialog;
        return sheet != nullptr;
    })) << "the export sheet opens; asked:\n" << run.asked().toStdString();
    shots.take(QStringLiteral("export-sheet"));
    for (const QString& filter : sheet->nameFilters())
        if (filter.contains(QStringLiteral("mkv"))) sheet->selectNameFilter(filter);
    // The proposed name is kept; the folder is the user's choice.
    sheet->setDirectory(exportFolder);
    static_cast<QDialog*>(sheet)->accept();
    auto exportedFiles = [&] { return QDir(exportFolder).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    ASSERT_TRUE(waitFor([&] { return !exportedFiles().isEmpty() && !backend.isExporting(); }))
        << "the export writes the file; asked:\n" << run.asked().toStdString();
    ASSERT_EQ(exportedFiles().size(), 1) << exportedFiles().join(',').toStdString();
    const QString exported = exportFolder + QLatin1Char('/') + exportedFiles().front();
    EXPECT_TRUE(exported.endsWith(QStringLiteral(".mkv"))) << exported.toStdString();
    EXPECT_GT(QFileInfo(exported).size(), 0);

    // --- Quit, keeping what the user expects to find tomorrow.
    const QJsonObject before = groupsSnapshot(session);
    ASSERT_TRUE(test::writeFile(snapshotPath(), QJsonDocument(before).toJson()));
    run.quit();

    // --- The exported file: streams, titles, languages, fonts.
    const QJsonObject probe = ffprobe(exported);
    int videos = 0, audio = 0, subtitles = 0, fonts = 0;
    QStringList languages, titles;
    for (const QJsonValue& value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const QJsonObject tags = stream.value(QStringLiteral("tags")).toObject();
        if (type == QLatin1String("video")) ++videos;
        if (type == QLatin1String("audio")) ++audio;
        if (type == QLatin1String("subtitle")) {
            ++subtitles;
            languages << tags.value(QStringLiteral("language")).toString();
            titles << tags.value(QStringLiteral("title")).toString();
        }
        if (type == QLatin1String("attachment")) ++fonts;
    }
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_GE(subtitles, 2) << "the transcription and the translation";
    EXPECT_TRUE(languages.contains(QStringLiteral("spa"))) << languages.join(',').toStdString();
    EXPECT_TRUE(titles.contains(spanishGroup.name)) << titles.join(',').toStdString();
    EXPECT_TRUE(titles.contains(transcribed.name)) << titles.join(',').toStdString();
    EXPECT_GE(fonts, 1) << "the caption fonts travel with the video";

    // --- libass draws the edited text at its time.
    const int transcriptionOrdinal = int(titles.indexOf(transcribed.name));
    ASSERT_GE(transcriptionOrdinal, 0);
    const QByteArray script = extractSubtitleStream(exported, transcriptionOrdinal);
    EXPECT_TRUE(QString::fromUtf8(script).contains(kEditedText)) << script.left(2000).toStdString();
#ifdef NORVELIN_HAVE_LIBASS
    // Only the edited event's line, so the other events' times do not count.
    QByteArray editedOnly;
    for (const QByteArray& line : script.split('\n'))
        if (!line.startsWith("Dialogue:") || QString::fromUtf8(line).contains(kEditedText)) editedOnly += line + '\n';
    EXPECT_GT(inkedPixels(editedOnly, exported, 600), 0) << "the edited text is drawn during its time";
    EXPECT_EQ(inkedPixels(editedOnly, exported, kEditedEndMs + 300), 0) << "and gone after its new end";
#endif

    // --- The next day: a fresh application on the same data folder.
    QProcess nextDay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NORVELIN_E2E_HOME"), home());
    nextDay.setProcessEnvironment(environment);
    nextDay.setProcessChannelMode(QProcess::ForwardedChannels);
    nextDay.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=Workflow.DISABLED_NextDayResumesTheSameWork")});
    ASSERT_TRUE(nextDay.waitForFinished(test::kPatientMs)) << "the next day's run never ended";
    EXPECT_EQ(nextDay.exitCode(), 0) << "the resumed session holds every group, edit and look";
}

// The second half of the workflow, run by the test above in a new process.
TEST(Workflow, DISABLED_NextDayResumesTheSameWork) {
    const QString previous = qEnvironmentVariable("NORVELIN_E2E_HOME");
    ASSERT_FALSE(previous.isEmpty()) << "run by Workflow.FromAnEmptyDataFolderToAnExportedVideoAndBackTheNextDay";
    for (const char* sub : {"data", "config", "cache"})
        qputenv((QByteArray("XDG_") + QByteArray(sub).toUpper() + "_HOME").constData(),
                (previous + QLatin1Char('/') + QLatin1String(sub)).toLocal8Bit());
    const QJsonObject expected = QJsonDocument::fromJson(test::readAll(previous + QStringLiteral("/e2e-groups.json"))).object();
    ASSERT_FALSE(expected.isEmpty());

    RunningApp run;
    // Numbered after the first day's pictures.
    Screenshots shots(run.app->window(), 8);
    QWidget* resume = waitForWidget(QStringLiteral("resumeRecent"));
    ASSERT_TRUE(resume) << "the start screen lists yesterday's session";
    shots.take(QStringLiteral("next-day-start-screen"));
    // The screenshots build the content anew: find the entry again.
    click(waitForWidget(QStringLiteral("resumeRecent")));
    ASSERT_TRUE(waitFor([&] { return run.backend().hasOpenVideo() && !run.session().subtitleGroups().isEmpty(); }))
        << run.asked().toStdString();
    EXPECT_EQ(QJsonDocument(groupsSnapshot(run.session())).toJson().toStdString(),
              QJsonDocument(expected).toJson().toStdString());
    run.quit();
}

// A long group edited in the real window with the style column beside the page: the card's save
// changes the group's events where they are (a copy of a long list costs tens of milliseconds per
// save), and the session written holds the edit.
TEST(LongGroupEditing, ACardSavedChangesTheEventsWhereTheyAre) {
    const QString video = home() + QStringLiteral("/longa.mp4");
    QString error;
    ASSERT_TRUE(test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=4", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p", video},
                                &error))
        << error.toStdString();
    RunningApp run;
    GlobalAppState& session = run.session();
    run.dialogs->openAnswers.push_back(video);
    click(waitForWidget(QStringLiteral("selectVideo")));
    ASSERT_TRUE(waitFor([&] { return run.backend().hasCompleteVideo() && !run.backend().isImporting()
                                     && !run.backend().isBackgroundWorking(); }))
        << run.asked().toStdString();
    {
        // Made in a scope of its own: kept here, this copy would share the store's list of events.
        SubtitleGroup group;
        group.id = QUuid::createUuid();
        group.name = QStringLiteral("Longa");
        for (int i = 0; i < 1201; ++i)
            group.document.events << SubtitleEvent(QUuid::createUuid(), Duration::fromMilliseconds(i * 3),
                                                   Duration::fromMilliseconds(i * 3 + 2), std::nullopt, {},
                                                   SubtitleText::plain(QStringLiteral("Legenda %1").arg(i + 1)));
        session.addSubtitleGroup(group);
    }
    ASSERT_TRUE(openMenuPage(QStringLiteral("eventList"), QStringLiteral("menuRowSubtitle")));
    ASSERT_TRUE(waitForWidget(QStringLiteral("eventList"))) << "the Subtitle page opens";
    ASSERT_TRUE(waitForWidget(QStringLiteral("templatesView"))) << "the style column shows beside the page";
    QListView* list = eventList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1201; }));

    // Selected first, so that the style column sums up the selection.
    clickAt(list->viewport(), rowCentre(list, 3));
    ASSERT_TRUE(waitFor([&] { return session.selectedSubtitleEventIds().size() == 1; }));
    doubleClickAt(list->viewport(), rowCentre(list, 3));
    ASSERT_TRUE(waitForWidget(QStringLiteral("eventCardEditor"))) << "a double click opens the card";
    typeInto(findVisible<QPlainTextEdit>(QStringLiteral("eventCardText")), QStringLiteral("Linha nova"));
    // As a person saves, the writers are long done with what came before.
    ASSERT_TRUE(waitFor([&] { return !session.hasPendingSave(); }));
    session.flushPendingSave();
    const SubtitleEvent* before = session.subtitleGroups().last().document.events.constData();
    click(findVisible(QStringLiteral("eventCardSave")));
    ASSERT_TRUE(waitFor([&] { return session.subtitleGroups().last().document.events.at(3).text.plainText()
                                     == QStringLiteral("Linha nova"); }))
        << "the card saves the new text";
    EXPECT_EQ(session.subtitleGroups().last().document.events.constData(), before)
        << "the save copied the group's list of events";
    EXPECT_EQ(list->model()->index(3, 0).data().toString(), QStringLiteral("Linha nova"));
    Screenshots(run.app->window(), 50).take(QStringLiteral("long-group-after-a-save"));
    session.flushPendingSave();
    const auto stored = ProjectSessionStore{}.loadArchive();
    ASSERT_TRUE(stored);
    const VideoWorkSession written = stored->sessions.value(session.currentVideoKey().value());
    ASSERT_FALSE(written.subtitleGroups.isEmpty());
    EXPECT_EQ(written.subtitleGroups.last().document.events.at(3).text.plainText(), QStringLiteral("Linha nova"));
    run.quit();
}
