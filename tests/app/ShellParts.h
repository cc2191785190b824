#pragma once
// The shell as the feature tests start it: chosen features, no dialog answered, no update offered, and
// a small video made at test time to open in it.
#include "app/ShellFakes.h"
#include "app/NorvelinApp.h"
#include "app/Updater.h"
#include "model/VideoMetadata.h"
#include "support/PatientWait.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace norvelin::test {

inline UpdaterConfig noUpdates() {
    UpdaterConfig none;
    none.currentVersion = "0.1.0";
    return none;
}

// The shell with the given features, answering no dialog.
inline NorvelinApp::Parts shellParts(Updater& updater, std::function<void(FeatureContext&)> features) {
    NorvelinApp::Parts parts;
    parts.dialogs = std::make_unique<ScriptedDialogs>();
    parts.revealer = std::make_unique<RecordingRevealer>();
    parts.updater = &updater;
    parts.installFeatures = std::move(features);
    return parts;
}

// Four seconds of 640x360 test pattern in `folder`; empty when ffmpeg cannot make it. It waits for
// ffmpeg as long as the test may run: a slow machine makes the video late, never not at all.
inline QString makePatternVideo(const QString& folder) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return {};
    const QString out = QDir(folder).filePath(QStringLiteral("pattern.mp4"));
    QProcess p;
    p.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4", "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", out});
    if (!p.waitForFinished(kPatientMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return out;
}

// What the store is told of the pattern video at `path`.
inline VideoMetadata patternVideo(const QString& path) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QStringLiteral("pattern.mp4");
    video.fileType = QStringLiteral("mp4");
    video.width = 640;
    video.height = 360;
    video.duration = MediaTime::fromSeconds(4);
    return video;
}

} // namespace norvelin::test
