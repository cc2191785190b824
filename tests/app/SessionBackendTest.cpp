/*
 * Tests SessionShellBackend against a real GlobalAppState whose session store lives in a temporary
 * directory. openVideo writes a small file and registers it as the imported video under its
 * sessionKey. The tests then check how the backend follows that state, how it writes project files
 * and bundles, and how it clears the app's data folder.
 */
#include "app/GlobalMenuState.h"
#include "app/SessionShellBackend.h"
#include "foundation/AppFileSystem.h"
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"
#include "storage/NorvelinProjectFile.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvelin;

namespace {

class SessionBackendTest : public ::testing::Test {
protected:
    // dir is declared before state, so the temporary directory exists before its path is given to
    // the store. The backend is built on that state.
    SessionBackendTest()
        : state(ProjectSessionStore{dir.filePath("data/project-sessions.json")}), backend(state) {}

    // The 2048 bytes written match fileSize. The type is the file's lower-cased suffix, so
    // "clip.mp4" gives "mp4".
    VideoMetadata openVideo(const QString& name = "clip.mp4") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'v'));
        file.close();
        VideoMetadata video;
        video.url = QUrl::fromLocalFile(path);
        video.fileName = name;
        video.fileType = QFileInfo(path).suffix().toLower();
        video.fileSize = 2048;
        state.setImportedVideo(video, sessionKey(video));
        return video;
    }

    QTemporaryDir dir;
    GlobalAppState state;
    SessionShellBackend backend;
};

// Opening the video and the four loading changes each notify, which gives at least five changed
// signals. EncodingVideo makes the session busy without counting as transcribing or exporting.
TEST_F(SessionBackendTest, FollowsTheOpenVideoAndTheBusyState) {
    QSignalSpy changed(&backend, &ShellBackend::changed);
    EXPECT_FALSE(backend.hasOpenVideo());
    openVideo();
    EXPECT_TRUE(backend.hasOpenVideo());
    state.setResourceLoading(GlobalAppStateAction::Transcribing);
    EXPECT_TRUE(backend.isSessionBusy());
    EXPECT_TRUE(backend.isTranscribing());
    EXPECT_FALSE(backend.isExporting());
    state.setResourceLoading(GlobalAppStateAction::Exporting);
    EXPECT_TRUE(backend.isExporting());
    state.setResourceLoading(GlobalAppStateAction::EncodingVideo);
    EXPECT_TRUE(backend.isSessionBusy());
    EXPECT_FALSE(backend.isTranscribing() || backend.isExporting());
    state.setResourceLoading(std::nullopt);
    EXPECT_FALSE(backend.isSessionBusy());
    EXPECT_GE(changed.count(), 5);
    backend.closeCurrentVideo();
    EXPECT_FALSE(backend.hasOpenVideo());
}

// There is no display name without a video. A file written under that name reads back, and a path
// in a missing folder makes writeProjectFile fail.
TEST_F(SessionBackendTest, WritesAProjectFileThatReadsBack) {
    EXPECT_FALSE(backend.projectDisplayName());
    openVideo();
    const auto name = backend.projectDisplayName();
    ASSERT_TRUE(name);
    const QString path = dir.filePath(*name + ".norvelin");
    ASSERT_TRUE(backend.writeProjectFile(path));
    const auto project = NorvelinProjectFile::read(path);
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->accept());
    EXPECT_EQ(project->sourceFileName, "clip.mp4");
    EXPECT_FALSE(backend.writeProjectFile(dir.filePath("missing-folder/x.norvelin")));
}

// The bundle's result arrives through the callback, possibly later, so the test waits for it. On
// success, the result holds the path that was written.
TEST_F(SessionBackendTest, WritesTheBundleOffTheGuiThread) {
    openVideo();
    std::optional<std::expected<QString, QString>> result;
    const QString path = dir.filePath("clip.norvelinbundle");
    backend.writeProjectBundle(path, [&](std::expected<QString, QString> written) { result = written; });
    ASSERT_TRUE(norvelin::test::waitFor([&] { return result.has_value(); })) << "the bundle was never written";
    ASSERT_TRUE(*result) << result->error().toStdString();
    EXPECT_EQ(**result, path);
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// This uses the app's real data folder, not dir. The 5000-byte copy counts toward storageSize.
// After the clear, the file, the open video and every session are gone, and the size is 0. With
// value_or(-1), a missing size would fail the check.
TEST_F(SessionBackendTest, ClearingEmptiesTheDataFolderAndForgetsSessions) {
    openVideo();
    const auto folder = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(folder);
    QFile file(QDir(*folder).filePath("copy.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'c'));
    file.close();
    const auto size = backend.storageSize();
    ASSERT_TRUE(size);
    EXPECT_GE(*size, 5000);
    ASSERT_TRUE(backend.clearStorage());
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    EXPECT_FALSE(backend.hasOpenVideo());
    EXPECT_TRUE(state.sessions().isEmpty());
    EXPECT_EQ(backend.storageSize().value_or(-1), 0);
}

} // namespace
