/*
 * The sandbox root lives in a function-local static that the test main sets and sandboxRoot reads.
 * The path helpers join a relative path to the source and build folders fixed at build time. The
 * ffmpeg helpers run the tool with no standard input and wait up to the patient limit. On a
 * time-out they kill it, and they report success only on a normal exit with code 0.
 */
#include "support/PatientWait.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace norvelin::test {

namespace {
// A function-local static exists from its first call, whatever order the statics of other files
// start in.
QString& rootStorage() {
    static QString root;
    return root;
}
} // namespace

void setSandboxRoot(const QString& root) { rootStorage() = root; }

QString sandboxRoot() { return rootStorage(); }

QString sourcePath(const QString& relative) {
    return QDir(QStringLiteral(NORVELIN_TEST_SOURCE_DIR)).filePath(relative);
}

QString binaryPath(const QString& relative) {
    return QDir(QStringLiteral(NORVELIN_TEST_BINARY_DIR)).filePath(relative);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    // A failed mkpath is not checked; it shows as the open below failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write returns false, and the file may be left partly written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool runFfmpeg(const QStringList& arguments, QString* errorOutput) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // "-y" lets ffmpeg overwrite an existing output file without asking, which it would otherwise
    // do on its input.
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments);
    if (!p.waitForFinished(kPatientMs)) {
        p.kill();
        p.waitForFinished();
        if (errorOutput) *errorOutput = QStringLiteral("ffmpeg timed out");
        return false;
    }
    if (errorOutput) *errorOutput = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool runFfmpegToPipe(const QStringList& arguments, const QString& to, QString* errorOutput) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(to); // ffmpeg's pipe is written as a stream whatever is behind it
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-loglevel", "error"} + arguments +
                                          QStringList{"pipe:1"});
    if (!p.waitForFinished(kPatientMs)) {
        p.kill();
        p.waitForFinished();
        if (errorOutput) *errorOutput = QStringLiteral("ffmpeg timed out");
        return false;
    }
    if (errorOutput) *errorOutput = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool remuxThroughPipe(const QString& from, const QString& to, QString* errorOutput, const QStringList& inputOptions) {
    // "-map 0" takes every stream of the input and "-c copy" keeps them as they are, without
    // encoding them again.
    return runFfmpegToPipe(inputOptions + QStringList{"-i", from, "-map", "0", "-c", "copy", "-f", "matroska"}, to, errorOutput);
}

} // namespace norvelin::test
