/*
 * Builders of a video record, a timed event and a manual subtitle group, plus a fixture whose
 * GlobalAppState keeps its sessions in a temporary directory that lives as long as the test. Tests
 * call open to import a file by name under that directory, and moveToCopy, which needs a video
 * already open, to rekey that session.
 */
#pragma once
#include "model/SubtitleGroup.h"
#include "state/GlobalAppState.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace norvelin::test {

// Size and length default to 1920×1080 and 60 s; the file type is the lower-cased suffix, so
// "C0001.MP4" gives "mp4".
inline VideoMetadata previewVideo(const QString& path, double width = 1920, double height = 1080, double seconds = 60) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.width = width;
    video.height = height;
    video.duration = MediaTime::fromSeconds(seconds);
    return video;
}

inline SubtitleEvent timedEvent(double start, double end, const QString& text = QStringLiteral("Olá")) {
    SubtitleEvent event;
    event.start = *Duration::fromSecondsDouble(start);
    event.end = *Duration::fromSecondsDouble(end);
    event.text = SubtitleText::plain(text);
    return event;
}

inline SubtitleGroup groupOf(QList<SubtitleEvent> events, const QString& name = QStringLiteral("Grupo")) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.origin = SubtitleGroupOrigin::manual();
    group.document.events = std::move(events);
    return group;
}

inline QUuid eventIdAt(const SubtitleGroup& group, int index) { return group.document.events.at(index).id; }

// A session store on a private temporary archive.
class PreviewStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the directory exists before the store is built on a path inside it.
    std::unique_ptr<GlobalAppState> state =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath(QStringLiteral("data/sessions.json"))});

    QString pathOf(const QString& name) const { return dir.filePath(name); }
    void open(const QString& name, double width = 1920, double height = 1080) {
        state->setImportedVideo(previewVideo(pathOf(name), width, height));
    }
    // The open work moves to its copied file, as a finished import does.
    void moveToCopy(const QString& name) {
        // value() throws when no video key is current, so open must run before this.
        state->rekeySessionForCopiedVideo(previewVideo(pathOf(name), 1920, 1080), state->currentVideoKey().value());
    }
};

} // namespace norvelin::test
