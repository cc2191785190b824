/*
 * main makes a private temporary folder and points the XDG data, config, cache and runtime
 * variables at folders inside it. It chooses headless defaults for Qt and audio where none are set
 * and records the root for sandboxRoot. It then starts Google Test and the Qt application and runs
 * every test; the folder is removed when main returns.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef NORVELIN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace norvelin::test {
void setSandboxRoot(const QString& root);
}

int main(int argc, char** argv) {
    // Each test process gets its own home for data, settings and caches.
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/norvelin-test-XXXXXX"));
    // Exit code 2, with no test run.
    if (!sandbox.isValid()) return 2;
    const QString root = sandbox.path();
    for (const char* sub : {"data", "config", "cache", "runtime"}) QDir(root).mkpath(QString::fromLatin1(sub));
    // Owner-only access, as expected of an XDG runtime folder.
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toLocal8Bit());
    // Set only when empty, so a run can still choose its own platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // GStreamer without a sound card: keep it quiet and working.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) qputenv("PULSE_SERVER", "none");
    norvelin::test::setSandboxRoot(root);

    ::testing::InitGoogleTest(&argc, argv);
    // Google Test has already removed its own flags from argv, so Qt never sees them.
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Norvelin"));
    TestApplication::setApplicationName(QStringLiteral("Norvelin"));
    return RUN_ALL_TESTS();
}
