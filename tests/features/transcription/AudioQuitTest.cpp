// A quit waits for the group file a transcription writes, and tells the user when it was not written.
#include "AudioPanelFixture.h"

#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/QuitNoticeChild.h"
#include "app/Updater.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"

#include <QMainWindow>
#include <QTimer>

#include <future>
#include <iostream>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Set: the transcription's group file goes into a folder that does not exist.
const QString kFileFails = QStringLiteral("NORVELIN_TEST_TRANSCRIPTION_QUIT_FILE_FAILS");
constexpr const char* kGroupName = "the transcription's group: ";
constexpr const char* kOnDisk = "the transcription's file on disk as the quit went on: ";

class AudioQuitTest : public AudioPanelTest {};

// The line of the child's output that starts with `mark`, without it.
QString lineAfter(const QByteArray& output, const char* mark) {
    const qsizetype from = output.indexOf(mark);
    if (from < 0) return {};
    const qsizetype start = from + qsizetype(qstrlen(mark));
    return QString::fromUtf8(output.mid(start, output.indexOf('\n', start) - start));
}

} // namespace

// The child: a transcription has ended and its group file is being written, held, when the window
// closes; the quit as the application's entry makes it. The write goes on once the quit shows its
// notice, and a notice that says what was not written is closed by its button.
TEST_F(AudioQuitTest, DISABLED_QuitsWhileTheTranscriptionsFileIsWritten) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> writing{false};
    AudioViewModel::Dependencies held = dependencies();
    held.writingGroupFile = [&writing, released] {
        writing = true;
        released.wait();
    };
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{nullptr, nullptr, nullptr, &updater, [](FeatureContext&) {}});
    app.showWindow();

    whisper.segments = QList<SubtitleSegment>{segment(0, 1.5, "Bonjour")};
    VideoMetadata video = videoRecord(speechVideo().path, {audioStream(1, "fr")});
    if (!qEnvironmentVariableIsEmpty(kFileFails.toLatin1().constData()))
        video.fileName = QStringLiteral("missing-folder/") + video.fileName;
    open(video);
    const std::shared_ptr<AudioViewModel> model = AudioViewModel::create(held);
    model->prepareStreamSelection();
    model->transcribe();
    ASSERT_TRUE(waitFor([&] { return writing.load(); })) << "the transcription's file was never written";
    ASSERT_EQ(session->subtitleGroups().size(), 1);
    const SubtitleGroup group = session->subtitleGroups().first();
    std::cout << kGroupName << group.name.toStdString() << std::endl;

    // What is on disk once the quit goes on past its notice.
    const QString file = SubtitlesService::groupSubtitleFilePath(group.id, video).value_or(QString());
    QTimer watch;
    bool noticed = false, closed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QuitNotice* notice = shownQuitNotice();
        if (!notice) return;
        if (!std::exchange(noticed, true)) {
            std::cout << kNoticeShown << notice->pendingText().toStdString() << std::endl;
            QObject::connect(notice, &QObject::destroyed, [file] {
                std::cout << kOnDisk << (readAll(file).contains("Bonjour") ? "yes" : "no") << std::endl;
            });
            release.set_value();
        }
        if (!closed) closed = closeQuitNoticeWhenItWaits(*notice, QStringLiteral("button"));
    });
    watch.start(20);
    QTimer::singleShot(0, app.window(), &QWidget::close);
    app.finishQuit(qApp->exec());
    // A write the quit did not wait for goes on before the process ends.
    if (!noticed) release.set_value();
}

// The window closes while the transcription's group file is written: the quit waits until it is on
// disk, and when it cannot be written, says so until the user has closed its notice.
TEST(AudioQuit, AQuitWaitsForTheTranscriptionsFileAndTellsWhenItWasNotWritten) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "into a folder that does not exist" : "written");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (fails) environment.insert(kFileFails, QStringLiteral("1"));
        const ChildRun child = runDisabledTest(QStringLiteral("AudioQuitTest.DISABLED_QuitsWhileTheTranscriptionsFileIsWritten"),
                                               environment, kPatientMs);
        ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
        EXPECT_EQ(child.code, 0) << child.output.toStdString();
        const QString what = GroupFileWriter::fileText(lineAfter(child.output, kGroupName));
        EXPECT_TRUE(child.output.contains((kNoticeShown + QStringLiteral("• ") + what).toUtf8()))
            << "the quit never showed that it still wrote the transcription's file:\n" << child.output.toStdString();
        if (fails) {
            expectToldUntilClosed(child, {{what, localized(QStringLiteral("A pasta onde ele seria gravado não existe mais."))}});
        } else {
            EXPECT_EQ(lineAfter(child.output, kOnDisk).toStdString(), "yes") << child.output.toStdString();
            EXPECT_FALSE(child.output.contains(kNoticeTells)) << "nothing failed, yet the notice says so";
        }
    }
}
