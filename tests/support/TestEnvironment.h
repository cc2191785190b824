#pragma once
#include <QString>
#include <QStringList>

namespace norvelin::test {

// The private home of this test process: XDG data, config and cache folders point inside it,
// so no test reads or writes the user's real data folder or settings.
QString sandboxRoot();

// Absolute paths in the source and build trees.
QString sourcePath(const QString& relative);
QString binaryPath(const QString& relative);

// Whole-file helpers: writeFile makes the parent folders; readAll gives empty bytes when unreadable.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readAll(const QString& path);

// Runs ffmpeg with the given arguments (no shell), returns true on exit status 0.
// Used to make small media fixtures at test time.
bool runFfmpeg(const QStringList& arguments, QString* errorOutput = nullptr);
// Runs ffmpeg with the given arguments and its standard output ("pipe:1", added last) written to `to`.
bool runFfmpegToPipe(const QStringList& arguments, const QString& to, QString* errorOutput = nullptr);
// Copies every stream of a file into Matroska that ffmpeg writes to its standard output, as
// `ffmpeg -i from -map 0 -c copy -f matroska - > to` does: never seeking back there, it leaves out the
// cues and the streams' DURATION tags.
// inputOptions go before the input ("-copyts": its time stamps as they are, not from 0).
bool remuxThroughPipe(const QString& from, const QString& to, QString* errorOutput = nullptr,
                      const QStringList& inputOptions = {});

} // namespace norvelin::test
