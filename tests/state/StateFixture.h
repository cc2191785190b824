/*
 * Builds the test videos and subtitle groups and a fixture for GlobalAppState tests, in which
 * every store made by `makeState` reads and writes one archive path inside a temporary folder. The
 * fixture keeps a weak pointer to each state it made, so that `finishTurn` can flush the ones
 * still alive. The archive readers call `finishTurn` before they look at the file, so a save asked
 * for earlier in the test is already on disk.
 */
#pragma once
#include "state/GlobalAppState.h"
#include "state/SessionKey.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace norvelin::test {

// Name and type both come from the path's last part, with the suffix lowercased: "/v/Clip.MOV"
// gives "Clip.MOV" and "mov". Each listed index adds a stream that has only `streamIndex` set.
inline VideoMetadata makeVideo(const QString& path, qint64 size, QList<int> subtitleStreams = {}) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.fileSize = size;
    for (int index : subtitleStreams) {
        SubtitleStream stream;
        stream.streamIndex = index;
        video.subtitles.append(stream);
    }
    return video;
}

// Each call takes a new random id, so two groups with the same name are still different groups.
// Event i runs from i*1000 to i*1000+900 ms, so three events are 0–900, 1000–1900 and 2000–2900.
inline SubtitleGroup makeGroup(const QString& name, SubtitleGroupOrigin origin, int events = 3) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.origin = origin;
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 1000);
        event.end = Duration::fromMilliseconds(i * 1000 + 900);
        group.document.events.append(event);
    }
    return group;
}

// `at` needs an index below the group's event count.
inline QUuid eventId(const SubtitleGroup& group, int index) { return group.document.events.at(index).id; }

class StateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // QPointer turns null when its state is destroyed, so `finishTurn` skips states a test has
    // already reset.
    QList<QPointer<GlobalAppState>> m_states;
    QString archivePath() const { return dir.filePath("data/project-sessions.json"); }
    // Each call makes a new store on the same path, so a reader sees what any earlier state wrote.
    ProjectSessionStore storeOnDisk() const { return ProjectSessionStore{archivePath()}; }
    std::unique_ptr<GlobalAppState> makeState() {
        auto state = std::make_unique<GlobalAppState>(storeOnDisk());
        m_states.append(state.get());
        return state;
    }
    // Delivers the save asked for in this turn of the event loop, and waits until the stores made
    // here have written it.
    void finishTurn() const {
        // Only queued meta-calls are delivered here; other posted events keep waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        for (const QPointer<GlobalAppState>& state : m_states)
            if (state) state->flushPendingSave();
    }
    bool archiveExists() const {
        finishTurn();
        return QFileInfo::exists(archivePath());
    }
    ProjectSessionArchive archiveOnDisk() const {
        finishTurn();
        auto archive = storeOnDisk().loadArchive();
        // EXPECT rather than ASSERT: an unreadable archive is recorded as a failure, and the test
        // goes on with an empty archive.
        EXPECT_TRUE(archive.has_value());
        return archive.value_or(ProjectSessionArchive{});
    }
    QByteArray archiveBytes() const {
        finishTurn();
        QFile f(archivePath());
        // A missing file gives empty bytes rather than a failure.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool writeArchiveBytes(const QByteArray& bytes) const {
        // The "data" folder may not exist before any store has written, so it is made first.
        QDir().mkpath(QFileInfo(archivePath()).path());
        QFile f(archivePath());
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A real file, so that resuming finds it.
    QString makeFile(const QString& name, qint64 size) const {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // If the file can't be opened, the path is returned all the same and no file exists.
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(size, 'v'));
        return path;
    }
};

} // namespace norvelin::test
