// A quit ends the process while the player warm-up is held for good inside the media framework (an
// audio sink that never opens, as one stuck in an audio server's lock left held by a killed program).
#include "ShellFakes.h"

#include "app/NorvelinApp.h"
#include "app/Updater.h"
#include "support/HeldAudioSink.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <iostream>

using namespace norvelin;
using namespace norvelin::test;

namespace {
constexpr const char* kQuitting = "quitting with the player warm-up held";
}

// The child: the window shown, which starts the warm-up, then the quit as the application's entry makes it.
TEST(ShellQuit, DISABLED_QuitsWithThePlayerWarmUpHeld) {
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    Updater updater(none);
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<FakeBackend>(), nullptr, std::make_unique<RecordingRevealer>(), &updater});
    app.showWindow();
    const QString mark = qEnvironmentVariable(kHeldSinkMark.toLatin1().constData());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(mark); }, 400000)) << "the warm-up never reached the audio sink";
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    const int exitCode = qApp->exec();
    std::cout << kQuitting << std::endl;
    app.finishQuit(exitCode);
}

TEST(ShellQuit, TheProcessEndsWhileThePlayerWarmUpIsHeldInALibrary) {
    const QString mark = QDir(sandboxRoot()).filePath(QStringLiteral("held"));
    const ChildRun child = runWithHeldAudioSink(QStringLiteral("ShellQuit.DISABLED_QuitsWithThePlayerWarmUpHeld"), mark, {}, 560000);
    // The held step never returns: a process that ended did not wait for it.
    ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(kQuitting)) << "the child did not quit with the warm-up held:\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
}
