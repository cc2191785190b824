/*
 * Checks that the composed app turns a failed session-store save into the "Erro ao salvar" toast.
 * The data folder is pointed at a small filesystem, and a first change must save without the
 * notice. The disk is then filled, and a second change must fail and show it. ScopedDataHome
 * restores the variable when the test ends.
 */
#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/Updater.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "support/SmallFilesystem.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUrl>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Points the data folder (XDG_DATA_HOME) elsewhere for the test's length.
class ScopedDataHome {
public:
    // The prior value is kept so the destructor can put it back. The object is built before the
    // app so that the store writes under the disk.
    explicit ScopedDataHome(const QString& path) : m_saved(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", path.toLocal8Bit());
    }
    ~ScopedDataHome() { qputenv("XDG_DATA_HOME", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// The app as it runs wires the session store's failed saves to a notice: with the store writing its
// archive onto a disk that has filled, "Erro ao salvar" is shown, so edits are never lost unseen.
TEST(AppComposition, ASaveOntoAFullDiskShowsTheNotice) {
    SmallFilesystem disk;
    // The test is skipped, with the reason, where no small filesystem can be mounted.
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const ScopedDataHome dataHome(disk.path());
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr,
                                       std::make_unique<RecordingRevealer>(), &updater});
    GlobalAppState& state = GlobalAppState::shared();
    QStringList shown;
    // Only toast titles are recorded. Using the app as context ties the connection's lifetime to
    // it.
    QObject::connect(&ToastManager::shared(), &ToastManager::toastChanged, &app, [&shown] {
        if (const auto toast = ToastManager::shared().toast()) shown << toast->title;
    });
    int saved = 0;
    int failed = 0;
    QObject::connect(&state, &GlobalAppState::sessionSaved, &app, [&saved] { ++saved; });
    QObject::connect(&state, &GlobalAppState::sessionSaveFailed, &app, [&failed] { ++failed; });

    VideoMetadata video;
    video.url = QUrl::fromLocalFile(disk.path(QStringLiteral("clip.mp4")));
    video.fileName = QStringLiteral("clip.mp4");
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000;
    state.setImportedVideo(video);
    // Flushing runs the pending save now instead of waiting for it to be scheduled.
    state.flushPendingSave();
    ASSERT_TRUE(waitFor([&] { return saved > 0; })) << "the store saves into the disk's data folder";
    EXPECT_TRUE(QFileInfo::exists(disk.path(QStringLiteral("Norvelin/project-sessions.json"))));
    // This baseline shows that the later notice comes from the full disk and not from the first
    // save.
    EXPECT_FALSE(shown.contains(localized(QStringLiteral("Erro ao salvar"))));

    ASSERT_TRUE(disk.fill());
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Falas");
    group.origin = SubtitleGroupOrigin::manual();
    // Adding a group changes the state, so a new save is due and must now fail.
    state.addSubtitleGroup(group);
    state.flushPendingSave();
    ASSERT_TRUE(waitFor([&] { return failed > 0; })) << "the full disk refuses the save";
    // The toast may follow the failure signal, so the test waits for it separately.
    EXPECT_TRUE(waitFor([&] { return shown.contains(localized(QStringLiteral("Erro ao salvar"))); }))
        << shown.join('\n').toStdString();
}
