/*
 * Makes and caches the media files the import tests read, and gives them scratch folders, fake
 * tool scripts, the app data folder and file copies. mediaFixture looks a name up first in a
 * per-process map, then on disk, and only then builds it with ffmpeg from the arguments recipe
 * returns for that name. recipe writes the subtitle text files some builds read into the fixture
 * folder before returning. Each built fixture and each fake tool is written under a unique
 * temporary name and renamed into place, so another test process never opens a half-written file.
 */
#include "MediaFixtures.h"

#include "foundation/AppFileSystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace norvelin::test {

namespace {

QString fixtureFolder() {
    // Beside the test executable, so that every test process of the build tree shares them.
    QString root = QCoreApplication::applicationDirPath();
    // An empty application path falls back to the sandbox root, which keeps fixtures out of the
    // working directory.
    if (root.isEmpty()) root = sandboxRoot();
    const QString dir = QDir(root).filePath(QStringLiteral("test-media"));
    QDir().mkpath(dir);
    return dir;
}

// A failed open writes nothing and reports nothing; the caller learns of it only when ffmpeg
// cannot read the file.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
}

const QByteArray srtText = "1\n00:00:00,500 --> 00:00:02,000\nOlá mundo\n\n2\n00:00:02,500 --> 00:00:04,000\nSegunda linha\n";
const QByteArray assText =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\nStyle: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,"
    "1,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hello there\n";

// Returns ffmpeg arguments for the known names and an empty list for any other, which mediaFixture
// treats as a failed build. The two subtitle files are written only when absent and are shared by
// short.mp4, multi.mkv and long_ffv1.mkv.
QStringList recipe(const QString& name, const QString& dir, const QString& output) {
    const QString srt = QDir(dir).filePath(QStringLiteral("cues.srt"));
    const QString ass = QDir(dir).filePath(QStringLiteral("cues.ass"));
    if (!QFileInfo::exists(srt)) writeText(srt, srtText);
    if (!QFileInfo::exists(ass)) writeText(ass, assText);
    if (name == QLatin1String("short.mp4"))
        return {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=5", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=5", "-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "mov_text", output};
    if (name == QLatin1String("multi.mkv"))
        return {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=6", "-f", "lavfi", "-i", "sine=frequency=880:duration=6", "-i", srt, "-i",
                ass, "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s:0", "srt", "-c:s:1", "ass",
                "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Speech", "-metadata:s:a:1",
                "language=por", "-metadata:s:s:0", "language=por", "-metadata:s:s:0", "title=PT subs", output};
    if (name == QLatin1String("long.webm"))
        return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=70", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=70", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                "-b:v", "100k", "-c:a", "libopus", output};
    if (name == QLatin1String("long_ffv1.mkv"))
        return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=70", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=70:sample_rate=8000", "-i", srt, "-map", "0", "-map", "1", "-map", "2",
                "-c:v", "ffv1", "-c:a", "flac", "-c:s", "srt", output};
    // rot.mp4 is a stream copy of short.mp4 with a rotation tag, so asking for rot.mp4 first
    // builds short.mp4 through mediaFixture.
    if (name == QLatin1String("rot.mp4"))
        return {"-i", mediaFixture(QStringLiteral("short.mp4")), "-map", "0", "-c", "copy", "-metadata:s:v:0",
                "rotate=90", output};
    if (name == QLatin1String("tone100.mkv"))
        return {"-f", "lavfi", "-i", "sine=frequency=100:duration=2:sample_rate=16000", "-c:a", "flac", output};
    return {};
}

} // namespace

QString mediaFixture(const QString& name) {
    // Only paths that were built or found are stored, so a failed build is tried again on the next
    // call with that name.
    static std::map<QString, QString> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const QString dir = fixtureFolder();
    const QString path = QDir(dir).filePath(name);
    if (!QFileInfo::exists(path)) {
        // Made under a private name and moved in place: parallel test processes never see half a file.
        const QString temporary = QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + "-" + name);
        const QStringList args = recipe(name, dir, temporary);
        QString error;
        // On failure the test is marked failed but goes on with an empty path, and the partial
        // temporary file is deleted.
        if (args.isEmpty() || !runFfmpeg(args, &error)) {
            ADD_FAILURE() << "cannot make " << name.toStdString() << ": " << error.toStdString();
            QFile::remove(temporary);
            return {};
        }
        // The result is not checked; on POSIX a rename over an existing path replaces it, so a
        // file another process finished first is replaced by this build.
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
    }
    made[name] = path;
    return path;
}

QString writeFakeTool(const QString& name, const QString& body) {
    const QString dir = QDir(sandboxRoot()).filePath(QStringLiteral("tools"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    // Written beside it and moved in place: a run of the tool's earlier version that has not ended yet (a
    // child still being stopped on a loaded machine) keeps the file busy, and it cannot be opened to write.
    QFile f(QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    f.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    f.close();
    // Owner read, write and execute, plus group read and execute, so the script can be run
    // directly through its shebang line.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    EXPECT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()), 0)
        << std::strerror(errno);
    return path;
}

QString scratchFolder(const QString& name) {
    const QString dir = QDir(sandboxRoot()).filePath(QStringLiteral("scratch/") + name);
    // Any earlier contents are deleted, so two calls with the same name in one test leave only the
    // second call's files.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Yields an empty string when the app data directory cannot be resolved.
QString dataFolder() { return AppFileSystem::appDataDirectory().value_or(QString()); }

QString copyTo(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite an existing file, so the target is removed first; a failed
    // copy still returns the target path.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
}

} // namespace norvelin::test
