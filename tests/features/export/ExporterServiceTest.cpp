/*
 * Checks ExporterService two ways: its static rules, which pick the exported groups, propose the
 * file name and save request, read mux progress text and gather font families, and its
 * performExport flow. The flow is driven through ScriptedPanel for the save answer, ScriptedAlerts
 * for questions and FakeExportMux for writing, progress and the end, while snapshots read
 * ExporterState and the session's busy action and export progress at each step. The fixture's font
 * lookup reads fontFiles at call time, so a test may fill it after the service exists. Further
 * tests reach the same service through ExportWorkflowAdapter and SessionShellBackend, check
 * ExporterState's reset, and read the English texts.
 */
#include "FakeExportMux.h"
#include "app/SessionShellBackend.h"
#include "features/export/ExportWorkflowAdapter.h"
#include "features/export/ExporterService.h"
#include "features/export/ExporterState.h"
#include "features/export/GlobalAppStateExportStatus.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "media/ExportMux.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace norvelin;
using namespace norvelin::test;

namespace {

using Kind = SubtitleGroupOrigin::Kind;

// Event i runs from i×1000 to i×1000+800 ms with the text "linha i", so events 0 makes a group
// with no lines; family sets the default style font that the font tests read.
SubtitleGroup makeGroup(const QString& name, SubtitleGroupOrigin origin, int events,
                        const QString& family = QStringLiteral("Montserrat")) {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = name;
    g.origin = origin;
    g.defaultStyle.fontFamily = family;
    for (int i = 0; i < events; ++i)
        g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(i * 1000),
                                               Duration::fromMilliseconds(i * 1000 + 800), std::nullopt, std::nullopt,
                                               SubtitleText::plain(QStringLiteral("linha %1").arg(i))));
    return g;
}

// The URL is under /videos/ whatever the name, and the size is 640×360 unless a test overrides it;
// the 10 s default is the duration that progress is measured against.
VideoMetadata makeVideo(const QString& fileName, const QString& fileType, double seconds = 10) {
    VideoMetadata v;
    v.url = QUrl::fromLocalFile(QStringLiteral("/videos/") + fileName);
    v.fileName = fileName;
    v.fileType = fileType;
    v.duration = MediaTime::fromSeconds(seconds);
    v.width = 640;
    v.height = 360;
    return v;
}

// Records every request it is given and answers synchronously with answer, so a test can read what
// was proposed once the export call returns.
struct ScriptedPanel final : ExportSavePanel {
    std::optional<QString> answer;
    std::vector<ExportSaveRequest> requests;
    void choose(QWidget*, const ExportSaveRequest& request, std::function<void(std::optional<QString>)> done) override {
        requests.push_back(request);
        done(answer);
    }
};

// What the shared states were when a step of the export was seen.
struct Snapshot {
    bool exporting = false;
    double progress = 0;
    QString label;
    // busy is the session's resource loading action and exportProgress the session's own progress;
    // both read empty once an export has been reset.
    std::optional<GlobalAppStateAction> busy;
    std::optional<double> exportProgress;
};

class ExporterServiceTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so dir precedes the session that builds its
    // store path from it, and session and status precede the service; the font lookup gives an
    // empty optional for a family missing from fontFiles.
    ExporterServiceTest()
        : session(ProjectSessionStore{dir.filePath("data/project-sessions.json")}), status(session),
          service(status, panel, dialogs, state, mux.muxing(),
                  [this](const QString& family) { return fontFiles.value(family); }) {}

    Snapshot snapshot() const {
        return {state.isExporting(), state.progress(), state.label(), session.resourceLoading(), session.exportProgress()};
    }

    // Starts an export and waits until the mux runs (or the export ends before it).
    void startExport(const VideoMetadata& video, const QList<SubtitleGroup>& groups) {
        // The count is taken before the call, so the wait sees this export's mux call and not an
        // earlier one; an export that ends before the mux, such as a dismissed panel or a refusal,
        // sets outcome instead.
        const int calls = mux.muxCalls();
        service.performExport(video, groups, nullptr, [this](const ExportEvent& e) {
            // The snapshot is taken inside the outcome callback, so it shows the states as the
            // caller finds them when it learns the outcome.
            outcome = e;
            atOutcome = snapshot();
        });
        ASSERT_TRUE(waitFor([&] { return mux.muxCalls() > calls || outcome.has_value(); }));
    }

    QTemporaryDir dir;
    GlobalAppState session;
    GlobalAppStateExportStatus status;
    ScriptedPanel panel;
    ScriptedAlerts dialogs;
    ExporterState state;
    FakeExportMux mux;
    QMap<QString, std::optional<QString>> fontFiles;
    ExporterService service;
    std::optional<ExportEvent> outcome;
    Snapshot atOutcome;
};

// Embedded groups and groups with no events are left out; embedded copies, transcriptions,
// translations and manual groups with lines stay, in their given order.
TEST(ExporterServiceRules, ExportedGroupsAreTheEditableOnesWithEvents) {
    const QList<SubtitleGroup> groups{makeGroup("embedded", SubtitleGroupOrigin::embedded(2), 3),
                                      makeGroup("copy", SubtitleGroupOrigin::embeddedCopy(2), 1),
                                      makeGroup("empty manual", SubtitleGroupOrigin::manual(), 0),
                                      makeGroup("transcription", SubtitleGroupOrigin::transcription(1, "pt"), 2),
                                      makeGroup("translation", SubtitleGroupOrigin::translation(QUuid::createUuid(), "en"), 1),
                                      makeGroup("manual", SubtitleGroupOrigin::manual(), 1)};
    QStringList names;
    for (const SubtitleGroup& g : ExporterService::exportedGroups(groups)) names << g.name;
    EXPECT_EQ(names, (QStringList{"copy", "transcription", "translation", "manual"}));
}

TEST(ExporterServiceRules, AProposedNameFromALongVideoNameFitsTheLimit) {
    // The limit is on encoded bytes, not characters: 125 é take 250 bytes where é takes two, as in
    // UTF-8, and with "-Norvelin.mkv" would pass 255, so the stem must be shortened.
    for (const QString& stem : {QString(250, QChar('v')), QString(125, QChar(0x00E9)), QString(70, QChar(0x1F3A5))}) {
        const VideoMetadata video = makeVideo(stem + ".mp4", "mp4");
        for (bool groups : {true, false}) {
            const QString name = ExporterService::proposedFileName(video, groups);
            EXPECT_LE(QFile::encodeName(name).size(), 255) << name.toStdString();
            EXPECT_TRUE(name.endsWith(groups ? "-Norvelin.mkv" : "-Norvelin.mp4")) << name.toStdString();
            // The part kept before "-Norvelin." must be a leading part of the stem, so any
            // shortening cuts from the end.
            EXPECT_TRUE(stem.startsWith(name.left(name.indexOf("-Norvelin.")))) << name.toStdString();
        }
    }
}

TEST(ExporterServiceRules, ProposedNameAndPanel) {
    struct Case {
        const char* fileName;
        const char* fileType;
        bool groups;
        const char* proposed;
        const char* picked = ""; // the file picked, when the record is of its copy in the data folder
    };
    // As the cases show, the type is dropped only where it matches fileType in case, so "Clip.MOV"
    // keeps ".MOV" while "a.mp4.b.mp4" loses every ".mp4" and becomes "a.b"; with groups the
    // extension is .mkv, otherwise the video's own type.
    for (const Case& c : {Case{"clip.mp4", "mp4", true, "clip-Norvelin.mkv"}, Case{"clip.mp4", "mp4", false, "clip-Norvelin.mp4"},
                          Case{"Clip.MOV", "mov", true, "Clip.MOV-Norvelin.mkv"},
                          Case{"Clip.MOV", "mov", false, "Clip.MOV-Norvelin.mov"},
                          Case{"a.mp4.b.mp4", "mp4", true, "a.b-Norvelin.mkv"},
                          // A copy named apart (another card's file of that name is there): the name picked.
                          Case{"C0001-f658305f41b4.mp4", "mp4", true, "C0001-Norvelin.mkv", "C0001.mp4"},
                          // The playback copy of a file the player cannot play: the picked name less its own type.
                          Case{"Trailer-norvelin.mp4", "mp4", true, "Trailer-Norvelin.mkv", "Trailer.avi"},
                          Case{"Trailer-norvelin.mp4", "mp4", false, "Trailer-Norvelin.mp4", "Trailer.avi"},
                          Case{"Talk-norvelin.mp4", "mp4", true, "Talk.AVI-Norvelin.mkv", "Talk.AVI"}}) {
        VideoMetadata video = makeVideo(c.fileName, c.fileType);
        // When sourceFileName is set the proposal starts from it instead: "C0001.mp4" and
        // "Trailer.avi" lose their type, "Talk.AVI" keeps ".AVI", and the copy's own "-norvelin"
        // ending never appears.
        video.sourceFileName = QString::fromUtf8(c.picked);
        EXPECT_EQ(ExporterService::proposedFileName(video, c.groups).toStdString(), c.proposed)
            << c.fileName << " " << c.picked;
        const ExportSaveRequest request = ExporterService::saveRequest(video, c.groups);
        EXPECT_EQ(request.proposedName.toStdString(), c.proposed);
        EXPECT_EQ(request.title, "Exportar Vídeo - Norvelin");
        // The MKV note only when groups become streams.
        EXPECT_EQ(request.note.has_value(), c.groups) << c.fileName;
        // Two filters whatever the video: a first one holding mp4 and mov, a second with mkv.
        ASSERT_EQ(request.nameFilters.size(), 2);
        EXPECT_TRUE(request.nameFilters[0].contains("*.mp4") && request.nameFilters[0].contains("*.mov"));
        EXPECT_TRUE(request.nameFilters[1].contains("*.mkv"));
    }
    EXPECT_TRUE(ExporterService::saveRequest(makeVideo("a.mp4", "mp4"), true).note->startsWith("MKV preserva"));
}

TEST(ExporterServiceRules, ProgressNumbersAreReadWhole) {
    struct Case {
        const char* text;
        double duration;
        std::optional<double> fraction;
    };
    // The fraction is the number over the duration in millionths of a second, kept between 0 and
    // 1: "2500000" over 10 s is 0.25, "99000000" would be 9.9 and stays 1.0, "-5" stays 0. Text
    // with a space, a trailing letter, "N/A" or nothing gives no fraction, as does any number over
    // a zero, negative or NaN duration.
    for (const Case& c : {Case{"2500000", 10, 0.25}, Case{"99000000", 10, 1.0}, Case{"0", 10, 0.0}, Case{"-5", 10, 0.0},
                          Case{"1250000.5", 10, 0.12500005}, Case{"N/A", 10, std::nullopt}, Case{" 5", 10, std::nullopt},
                          Case{"5x", 10, std::nullopt}, Case{"", 10, std::nullopt}, Case{"2500000", 0, std::nullopt},
                          Case{"2500000", -3, std::nullopt},
                          Case{"2500000", std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
        const auto fraction = ExporterService::progressFraction(c.text, c.duration);
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value()) << c.text << " / " << c.duration;
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction) << c.text;
        }
    }
}

TEST_F(ExporterServiceTest, FontFilesAreCollectedOncePerFile) {
    // Heros and Helvetica map to one file, so the paths hold it once; Unknown stays among the
    // families but has no file.
    fontFiles = {{"Montserrat", QStringLiteral("/fonts/m.ttf")},
                 {"Heros", QStringLiteral("/fonts/h.otf")},
                 {"Helvetica", QStringLiteral("/fonts/h.otf")}, // an alias of the same file
                 {"Unknown", std::nullopt}};
    SubtitleGroup a = makeGroup("a", SubtitleGroupOrigin::manual(), 2, "Montserrat");
    CaptionAppearanceOverride look;
    // The override on a's second event adds Heros beside a's default family.
    look.fontFamily = CaptionFieldOverride<QString>::set(QStringLiteral("Heros"));
    a.document.events[1].appearanceOverride = look;
    const SubtitleGroup b = makeGroup("b", SubtitleGroupOrigin::manual(), 1, "Helvetica");
    const SubtitleGroup c = makeGroup("c", SubtitleGroupOrigin::manual(), 1, "Unknown");
    const QSet<QString> families = ExporterService::fontFamilies({a, b, c});
    EXPECT_EQ(families, (QSet<QString>{"Montserrat", "Heros", "Helvetica", "Unknown"}));
    QStringList files = service.fontAttachmentPaths(families);
    // Sorted because the order of paths gathered from a set of families is not fixed.
    files.sort();
    EXPECT_EQ(files, (QStringList{"/fonts/h.otf", "/fonts/m.ttf"}));
    EXPECT_TRUE(service.fontAttachmentPaths({"Unknown"}).isEmpty());
}

// Two dismissals are checked, no answer and an empty path; neither emits a state or busy signal,
// writes a subtitle file or calls the mux.
TEST_F(ExporterServiceTest, DismissedPanelChangesNothing) {
    QSignalSpy exporting(&state, &ExporterState::isExportingChanged);
    QSignalSpy busy(&session, &GlobalAppState::resourceLoadingChanged);
    panel.answer = std::nullopt;
    startExport(makeVideo("clip.mp4", "mp4"), {makeGroup("g", SubtitleGroupOrigin::manual(), 1)});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ExportEvent::Kind::cancelled);
    panel.answer = QString();
    outcome.reset();
    // Even with no groups at all the empty path still cancels.
    startExport(makeVideo("clip.mp4", "mp4"), {});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ExportEvent::Kind::cancelled);
    EXPECT_EQ(exporting.count(), 0);
    EXPECT_EQ(busy.count(), 0);
    EXPECT_FALSE(state.isExporting());
    EXPECT_TRUE(mux.writtenGroups().isEmpty());
    EXPECT_EQ(mux.muxCalls(), 0);
}

// Of the four groups only Um and Dois are exported: the embedded one and the empty "vazio" are
// skipped, and the kept names become the stream titles in order.
TEST_F(ExporterServiceTest, ASuccessfulExportWalksThroughItsSteps) {
    panel.answer = QStringLiteral("/out/clip-Norvelin.mkv");
    fontFiles = {{"Montserrat", QStringLiteral("/fonts/m.ttf")}};
    std::vector<QString> labels;
    QObject::connect(&state, &ExporterState::labelChanged, [&](const QString& label) { labels.push_back(label); });
    std::optional<Snapshot> whileWriting; // once the export is marked as running
    // Only the first exportProgressChanged is kept, the moment the export is first marked as
    // running, while the subtitles are still being written.
    QObject::connect(&session, &GlobalAppState::exportProgressChanged, [&] {
        if (!whileWriting) whileWriting = snapshot();
    });
    startExport(makeVideo("clip.mp4", "mp4"),
                {makeGroup("embedded", SubtitleGroupOrigin::embedded(3), 2), makeGroup("Um", SubtitleGroupOrigin::manual(), 2),
                 makeGroup("vazio", SubtitleGroupOrigin::manual(), 0), makeGroup("Dois", SubtitleGroupOrigin::manual(), 1)});
    ASSERT_FALSE(outcome);
    ASSERT_TRUE(whileWriting);
    EXPECT_TRUE(whileWriting->exporting);
    EXPECT_EQ(whileWriting->label, "Gerando legendas...");
    EXPECT_EQ(whileWriting->busy, GlobalAppStateAction::Exporting);
    EXPECT_EQ(whileWriting->exportProgress, 0.0);
    EXPECT_EQ(mux.writtenGroups(), (QStringList{"Um", "Dois"}));
    EXPECT_EQ(mux.streamTitles(), (QStringList{"Um", "Dois"}));
    EXPECT_EQ(mux.outputPath(), "/out/clip-Norvelin.mkv");
    EXPECT_EQ(mux.fonts(), QStringList{"/fonts/m.ttf"});
    EXPECT_EQ(state.label(), "Exportando vídeo...");

    // Reports apply in the order they come, a smaller one too; what is not a number changes nothing.
    const std::vector<std::pair<QString, double>> reports{
        {"2500000", 0.25}, {"N/A", 0.25}, {" 5", 0.25}, {"0", 0.0}, {"7500000", 0.75}, {"5x", 0.75}, {"999000000", 1.0}};
    // Each report is applied as it comes: "0" after 0.25 goes back to 0.0, and "N/A", " 5" and
    // "5x" leave the last value in both the state and the session.
    for (const auto& [text, expected] : reports) {
        mux.progress(text);
        EXPECT_DOUBLE_EQ(state.progress(), expected) << text.toStdString();
        EXPECT_EQ(session.exportProgress(), expected) << text.toStdString();
    }
    mux.finish(QStringLiteral("/out/clip-Norvelin.mkv"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ExportEvent::Kind::finished);
    EXPECT_EQ(outcome->path, "/out/clip-Norvelin.mkv");
    // The reset comes first, so the sheet is gone when the caller shows the outcome.
    EXPECT_FALSE(atOutcome.exporting);
    EXPECT_EQ(atOutcome.progress, 0);
    EXPECT_TRUE(atOutcome.label.isEmpty());
    EXPECT_FALSE(atOutcome.busy);
    EXPECT_FALSE(atOutcome.exportProgress);
    // The first label seen is "Gerando legendas...", set before "Exportando vídeo....".
    EXPECT_EQ(labels.front(), "Gerando legendas...");
}

TEST_F(ExporterServiceTest, FailuresEndWithTheirText) {
    struct Case {
        std::function<void(FakeExportMux&)> end;
        const char* description;
    };
    // Four endings: a failure with its text, a failure with no text that gets the default message,
    // a failure whose empty text stays empty, and a finish with no output path, which fails too.
    const std::vector<Case> cases{
        {[](FakeExportMux& m) { m.fail(QStringLiteral("boom")); }, "boom"},
        {[](FakeExportMux& m) { m.fail(std::nullopt); }, "Falha na exportação do vídeo"},
        {[](FakeExportMux& m) { m.fail(QString()); }, ""},
        {[](FakeExportMux& m) { m.finish(std::nullopt); }, "Nenhum arquivo de saída gerado"},
    };
    panel.answer = QStringLiteral("/out/x.mkv");
    for (const Case& c : cases) {
        outcome.reset();
        const int before = mux.muxCalls();
        startExport(makeVideo("clip.mp4", "mp4"), {makeGroup("g", SubtitleGroupOrigin::manual(), 1)});
        ASSERT_EQ(mux.muxCalls(), before + 1);
        mux.progress("5000000");
        c.end(mux);
        ASSERT_TRUE(outcome) << c.description;
        EXPECT_EQ(outcome->kind, ExportEvent::Kind::failed);
        // Every failure has the domain "Export" and code -1, whatever ended it.
        EXPECT_EQ(outcome->error, (ExportError{"Export", -1, QString::fromUtf8(c.description)}));
        EXPECT_FALSE(atOutcome.exporting);
        EXPECT_FALSE(atOutcome.busy);
        EXPECT_FALSE(atOutcome.exportProgress);
        // A report after the end changes nothing.
        mux.progress("5000000");
        // The report of 5000000 set progress before the end; it is back at 0 and the late report
        // leaves it there.
        EXPECT_EQ(state.progress(), 0);
    }
}

// A playback copy whose original is out of reach (a card pulled out): the user is asked before the save
// panel, and the copy is exported only when chosen; with the original back, nothing is asked.
TEST_F(ExporterServiceTest, AnOriginalOutOfReachIsAskedAboutBeforeTheExport) {
    // The copy's name ends in "-norvelin.mp4" and its original is "Longo.ts"; the fake mux reports
    // that original's path as unreachable.
    VideoMetadata video = makeVideo("Longo-0a1b-norvelin.mp4", "mp4", 600);
    video.width = 1280;
    video.height = 720;
    video.sourceFileName = QStringLiteral("Longo.ts");
    const QList<SubtitleGroup> groups{makeGroup("Um", SubtitleGroupOrigin::manual(), 1)};
    panel.answer = QStringLiteral("/out/Longo-Norvelin.mkv");
    mux.setUnreachableOriginal(QStringLiteral("/media/cartao/Longo.ts"));
    // Both a closed alert (-1) and the cancel button (1) cancel before the save panel is asked, so
    // no request is made and nothing runs.
    for (const int answer : {-1, 1}) { // closed, or "Cancelar"
        dialogs.answer = answer;
        outcome.reset();
        startExport(video, groups);
        ASSERT_TRUE(outcome) << answer;
        EXPECT_EQ(outcome->kind, ExportEvent::Kind::cancelled) << answer;
    }
    EXPECT_TRUE(panel.requests.empty());
    EXPECT_EQ(mux.muxCalls(), 0);
    EXPECT_FALSE(state.isExporting());
    ASSERT_EQ(dialogs.alerts.size(), 2);
    const AlertRequest& asked = dialogs.alerts.constFirst();
    EXPECT_EQ(asked.title, "O vídeo original “Longo.ts” não está acessível.");
    // The message names the folder of the unreachable path and the copy's 1280×720 size.
    EXPECT_TRUE(asked.message.startsWith("Ele estava em /media/cartao:")) << asked.message.toStdString();
    EXPECT_TRUE(asked.message.contains("(1280×720)")) << asked.message.toStdString();
    ASSERT_EQ(asked.buttons.size(), 2);
    EXPECT_EQ(asked.buttons[0].text, "Exportar a cópia");
    EXPECT_EQ(asked.buttons[1].role, AlertButtonRole::cancel);

    // Answer 0 is the first button, "Exportar a cópia": the panel is then asked once and the mux
    // is told to export the copy.
    dialogs.answer = 0;
    outcome.reset();
    startExport(video, groups);
    EXPECT_EQ(panel.requests.size(), 1u);
    ASSERT_EQ(mux.muxCalls(), 1);
    EXPECT_EQ(mux.missingOriginal(), MissingOriginal::exportTheCopy);
    mux.finish(QStringLiteral("/out/Longo-Norvelin.mkv"));
    ASSERT_TRUE(outcome);

    // With the original reachable again no question is asked and the mux gets
    // MissingOriginal::refuse.
    mux.setUnreachableOriginal(std::nullopt);
    dialogs.alerts.clear();
    outcome.reset();
    startExport(video, groups);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    ASSERT_EQ(mux.muxCalls(), 2);
    EXPECT_EQ(mux.missingOriginal(), MissingOriginal::refuse);
}

// The refusal counts exported groups only, so embedded and empty groups neither count nor appear;
// the names follow the given order and ".SRT" is refused like ".srt".
TEST_F(ExporterServiceTest, AnSrtNameWithSeveralGroupsIsRefusedNamingThemBeforeAnythingIsWritten) {
    const SubtitleGroup portuguese = makeGroup("Português", SubtitleGroupOrigin::manual(), 2);
    const SubtitleGroup english = makeGroup("English", SubtitleGroupOrigin::translation(portuguese.id, "en"), 1);
    const SubtitleGroup embedded = makeGroup("Da faixa", SubtitleGroupOrigin::embedded(2), 3);
    const SubtitleGroup empty = makeGroup("Vazia", SubtitleGroupOrigin::manual(), 0);
    struct Case {
        const char* path;
        QList<SubtitleGroup> groups;
        const char* refusal; // none: the export goes on to the mux
    };
    const Case cases[] = {
        {"/out/x.srt", {portuguese, embedded, english, empty},
         "Um arquivo SRT guarda uma única legenda, e seriam exportadas 2: “Português”, “English”. Exporte em MKV, "
         "MP4 ou MOV, ou deixe só uma legenda com falas."},
        {"/out/x.SRT", {english, portuguese},
         "Um arquivo SRT guarda uma única legenda, e seriam exportadas 2: “English”, “Português”. Exporte em MKV, "
         "MP4 ou MOV, ou deixe só uma legenda com falas."},
        {"/out/x.srt", {portuguese, embedded, empty}, nullptr}, // one exported group: a plain SRT
        {"/out/x.mkv", {portuguese, english}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        outcome.reset();
        panel.answer = QString::fromLatin1(c.path);
        const int calls = mux.muxCalls();
        // The written groups are copied before the export so a refusal can be shown to add none.
        const QStringList written = mux.writtenGroups();
        startExport(makeVideo("clip.mp4", "mp4"), c.groups);
        if (!c.refusal) {
            ASSERT_EQ(mux.muxCalls(), calls + 1);
            // An accepted case is finished at once so the next case starts with no export running.
            mux.finish(QString::fromLatin1(c.path));
            ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
            EXPECT_EQ(outcome->kind, ExportEvent::Kind::finished);
            continue;
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, ExportEvent::Kind::failed);
        EXPECT_EQ(outcome->error, (ExportError{"Export", -1, QString::fromUtf8(c.refusal)}));
        EXPECT_EQ(mux.muxCalls(), calls);
        EXPECT_EQ(mux.writtenGroups(), written) << "no subtitle file is written";
        EXPECT_FALSE(state.isExporting());
        EXPECT_FALSE(session.resourceLoading());
    }
}

TEST_F(ExporterServiceTest, ASubtitleFileThatCannotBeWrittenEndsTheExport) {
    panel.answer = QStringLiteral("/out/x.mkv");
    // The write at index 1, the second group b, fails with this text: a was already written, c is
    // never reached and the mux is never called.
    mux.failWritingAt(1, QStringLiteral("disco cheio"));
    startExport(makeVideo("clip.mp4", "mp4"),
                {makeGroup("a", SubtitleGroupOrigin::manual(), 1), makeGroup("b", SubtitleGroupOrigin::manual(), 1),
                 makeGroup("c", SubtitleGroupOrigin::manual(), 1)});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ExportEvent::Kind::failed);
    EXPECT_EQ(outcome->error.description, "disco cheio");
    EXPECT_EQ(mux.writtenGroups(), QStringList{"a"}); // the first file stays; nothing is muxed
    EXPECT_EQ(mux.muxCalls(), 0);
    EXPECT_FALSE(state.isExporting());
    EXPECT_FALSE(session.resourceLoading());
}

// The only group is embedded, so nothing is exported: no subtitle files, stream titles, fonts or
// note; the duration of 0 makes every report give no fraction, so progress stays at 0.
TEST_F(ExporterServiceTest, WithoutGroupsOrDurationTheMuxStillRuns) {
    panel.answer = QStringLiteral("/out/clip-Norvelin.mp4");
    startExport(makeVideo("clip.mp4", "mp4", 0), {makeGroup("embedded", SubtitleGroupOrigin::embedded(2), 4)});
    ASSERT_EQ(mux.muxCalls(), 1);
    EXPECT_TRUE(mux.writtenGroups().isEmpty());
    EXPECT_TRUE(mux.streamTitles().isEmpty());
    EXPECT_TRUE(mux.fonts().isEmpty());
    ASSERT_EQ(panel.requests.size(), 1u);
    EXPECT_FALSE(panel.requests[0].note);
    mux.progress("2500000"); // no duration: the sheet stays at 0 %
    EXPECT_EQ(state.progress(), 0);
    EXPECT_EQ(session.exportProgress(), 0.0);
    mux.finish(QStringLiteral("/out/clip-Norvelin.mp4"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ExportEvent::Kind::finished);
}

// Another job takes the session's busy action during the export; the finish leaves that action as
// it is and clears only the export progress.
TEST_F(ExporterServiceTest, AJobThatTookTheSessionKeepsItsBusyState) {
    panel.answer = QStringLiteral("/out/x.mkv");
    startExport(makeVideo("clip.mp4", "mp4"), {makeGroup("g", SubtitleGroupOrigin::manual(), 1)});
    session.setResourceLoading(GlobalAppStateAction::Transcribing);
    mux.finish(QStringLiteral("/out/x.mkv"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(session.resourceLoading(), GlobalAppStateAction::Transcribing);
    EXPECT_FALSE(session.exportProgress());
}

TEST_F(ExporterServiceTest, TheShellReachesTheExportThroughItsWorkflow) {
    SessionShellBackend backend(session);
    ExportWorkflowAdapter workflow(backend, service, state, status);
    backend.setExportWorkflow(&workflow);
    EXPECT_TRUE(backend.supportsVideoExport());

    // An empty Outcome means no export took place; otherwise it holds a result that is true with
    // the output path or false with the error text.
    std::optional<ExportWorkflow::Outcome> result;
    auto done = [&](ExportWorkflow::Outcome o) { result = o; };
    // No video is open yet, so the call ends at once with an empty Outcome and no mux call.
    backend.exportVideo(nullptr, done); // no video open
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(mux.muxCalls(), 0);

    VideoMetadata video = makeVideo("clip.mp4", "mp4");
    video.url = QUrl::fromLocalFile(dir.filePath("clip.mp4"));
    session.setImportedVideo(video, QStringLiteral("clip|key"));
    session.addSubtitleGroup(makeGroup("Um", SubtitleGroupOrigin::manual(), 1));

    QSignalSpy changed(&backend, &ShellBackend::changed);
    panel.answer = QStringLiteral("/out/clip-Norvelin.mkv");
    result.reset();
    backend.exportVideo(nullptr, done);
    ASSERT_TRUE(waitFor([&] { return mux.muxCalls() == 1; }));
    EXPECT_TRUE(backend.isExporting());
    EXPECT_EQ(backend.exportLabel(), "Exportando vídeo...");
    EXPECT_EQ(mux.streamTitles(), QStringList{"Um"});
    // 5000000 over the 10 s video reads as 0.5 through the backend.
    mux.progress("5000000");
    EXPECT_DOUBLE_EQ(backend.exportProgress(), 0.5);
    EXPECT_GT(changed.count(), 0);
    mux.finish(QStringLiteral("/out/clip-Norvelin.mkv"));
    ASSERT_TRUE(result && *result && **result);
    EXPECT_EQ(***result, "/out/clip-Norvelin.mkv");
    EXPECT_FALSE(backend.isExporting());

    result.reset();
    backend.exportVideo(nullptr, done);
    ASSERT_TRUE(waitFor([&] { return mux.muxCalls() == 2; }));
    mux.fail(QStringLiteral("No space left on device"));
    ASSERT_TRUE(result && *result && !**result);
    EXPECT_EQ((*result)->error(), "No space left on device");

    // A dismissed panel is no outcome, and leaves nothing busy.
    panel.answer = std::nullopt;
    result.reset();
    backend.exportVideo(nullptr, done);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(backend.isExporting());
    EXPECT_FALSE(session.resourceLoading());

    // Closing the video resets the export state with the session's other siblings.
    state.setIsExporting(true);
    state.setLabel(QStringLiteral("x"));
    emit session.exportResetRequested();
    EXPECT_FALSE(state.isExporting());
    EXPECT_TRUE(state.label().isEmpty());
}

// A reset while idle leaves the defaults; after all three are set, one reset clears them and emits
// isExportingChanged once.
TEST(ExporterStateTest, ResetWhileIdleLeavesTheStateAsItWas) {
    ExporterState state;
    state.resetExport();
    EXPECT_FALSE(state.isExporting());
    EXPECT_EQ(state.progress(), 0);
    EXPECT_TRUE(state.label().isEmpty());
    state.setIsExporting(true);
    state.setProgress(0.4);
    state.setLabel(QStringLiteral("Exportando vídeo..."));
    QSignalSpy exporting(&state, &ExporterState::isExportingChanged);
    state.resetExport();
    EXPECT_EQ(exporting.count(), 1);
    EXPECT_FALSE(state.isExporting());
    EXPECT_EQ(state.progress(), 0);
    EXPECT_TRUE(state.label().isEmpty());
}

} // namespace

namespace {

// Switches the shared app language to English and restores the earlier choice at the end, since
// GeneralState is shared across tests; each %@ is filled in the given order.
TEST(ExportTexts, EnglishTable) {
    const AppLanguagePreference before = GeneralState::shared().appLanguage();
    GeneralState::shared().setAppLanguage(AppLanguagePreference::en);
    EXPECT_EQ(ExporterService::saveRequest(makeVideo("a.mp4", "mp4"), true).title, "Export Video - Norvelin");
    EXPECT_EQ(localized(QStringLiteral("Gerando legendas...")), "Generating subtitles...");
    EXPECT_EQ(localized(QStringLiteral("Exportando vídeo...")), "Exporting video...");
    EXPECT_EQ(localizedFormat(QStringLiteral("O formato %@ não aceita o vídeo (%@) deste arquivo. Exporte em %@."),
                              {"MOV", "VP9", "MKV"}),
              "The MOV format cannot hold this file's video (VP9). Export to MKV.");
    // The streams given are an h264 video and a pcm_s16le audio; the MP4 refusal names the audio
    // codec in capitals and offers MKV or MOV.
    EXPECT_EQ(ExportMux::exportRefusal("/o/a.mp4", 0, {{0, "video", "h264", std::nullopt}, {1, "audio", "pcm_s16le", std::nullopt}}),
              std::optional<QString>("The MP4 format cannot hold this file's audio (PCM_S16LE). Export to MKV or MOV."));
    VideoMetadata copy = makeVideo("Longo-norvelin.mp4", "mp4");
    copy.width = 1280;
    copy.height = 720;
    const AlertRequest question = ExporterService::unreachableOriginalQuestion(copy, "/media/card/Longo.ts");
    EXPECT_EQ(question.title, "The original video “Longo.ts” cannot be reached.");
    EXPECT_EQ(question.message, "It was in /media/card: connect the drive or card again and export once more, or export "
                                "the copy the app made to play it (1280×720), re-encoded and of lower quality, without the "
                                "original's own subtitles.");
    EXPECT_EQ(question.buttons.constFirst().text, "Export the copy");
    EXPECT_EQ(ExportMux::unreachableOriginalRefusal("/media/card/Longo.ts"),
              "The original video “Longo.ts” is no longer in /media/card. Connect the drive or card it is on again and "
              "export once more.");
    const SubtitleGroup one = makeGroup("Um", SubtitleGroupOrigin::manual(), 1);
    const SubtitleGroup two = makeGroup("Two", SubtitleGroupOrigin::manual(), 1);
    EXPECT_EQ(ExporterService::subRipRefusal("/o/x.srt", {one, two}),
              std::optional<QString>("An SRT file holds a single subtitle, and this export would write 2: “Um”, “Two”. "
                                     "Export to MKV, MP4 or MOV, or keep only one subtitle with lines."));
    GeneralState::shared().setAppLanguage(before);
}

} // namespace
