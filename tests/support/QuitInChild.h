#pragma once
#include "support/PatientWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace norvelin::test {

// Runs one disabled test of this executable in a child process, which quits when the test ends, and
// fails when the child never ends (it hangs while quitting), ends badly, or ran no test (a renamed body).
inline void expectDisabledTestQuitsCleanly(const QString& disabledTest) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + disabledTest});
    ASSERT_TRUE(child.waitForStarted(kPatientMs)) << "the child did not start: " << child.errorString().toStdString();
    const bool ended = child.waitForFinished(kPatientMs);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the child never ended (it hung while quitting):\n" << child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the child ran no test:\n" << output.toStdString();
}

} // namespace norvelin::test
