#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace norvelin::test {

// Runs one disabled test of this executable in a child process, which quits when the test ends, and
// fails when the child hangs while quitting (a minute), ends badly, or ran no test (a renamed body).
inline void expectDisabledTestQuitsCleanly(const QString& disabledTest) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + disabledTest});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the process hung while quitting";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the child ran no test:\n" << output.toStdString();
}

} // namespace norvelin::test
