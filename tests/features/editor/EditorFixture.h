/*
 * Test helpers for the subtitle editor. The free functions build streams, videos, events and
 * groups with fixed defaults. The EditorTest fixture wires a GlobalAppState, a GroupFileWriter and
 * a SubtitlesViewModel around one shared ToastManager, with the session file inside a temporary
 * folder. Tests call open first so the state has an imported video, because groupFile dereferences
 * importedVideo. settle waits for the writer and flushes the pending save, and only after that do
 * decodedFile and archivedGroup show what reached disk.
 */
#pragma once
#include "features/editor/SubtitlesViewModel.h"
#include "formats/ASSCodec.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "media/SubtitlesService.h"
#include "state/GlobalAppState.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace norvelin::test {

inline SubtitleStream makeStream(int index, SubtitleCodec codec, std::optional<QString> title = {},
                                 std::optional<QString> language = {}) {
    SubtitleStream stream;
    stream.streamIndex = index;
    stream.codec = codec;
    stream.title = std::move(title);
    stream.language = std::move(language);
    return stream;
}

inline VideoMetadata makeVideo(const QString& path, QList<SubtitleStream> streams = {}, double seconds = 600) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.fileSize = 1000;
    video.duration = MediaTime::fromSeconds(seconds);
    video.subtitles = std::move(streams);
    return video;
}

inline SubtitleEvent makeEvent(int startMs, int endMs, const QString& text) {
    return SubtitleEvent(QUuid::createUuid(), Duration::fromMilliseconds(startMs), Duration::fromMilliseconds(endMs),
                         QStringLiteral("Default"), {}, SubtitleText::plain(text));
}

inline SubtitleGroup makeGroup(const QString& name, SubtitleGroupOrigin origin, QStringList texts = {}) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.origin = origin;
    group.document.format = SubtitleCodec::ass;
    // Event i starts at i*1000 ms and lasts 900 ms, so the third text spans 2000 to 2900 ms and
    // consecutive events never overlap.
    for (int i = 0; i < texts.size(); ++i) group.document.events.append(makeEvent(i * 1000, i * 1000 + 900, texts.at(i)));
    return group;
}

// A view model over a private store on a temporary folder, with the real group file writer.
class EditorTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so dir must exist before store takes its path, and
    // files and state must exist before vm takes references to them.
    QTemporaryDir dir;
    // The scheduler ignores the delay and never runs the callback, so a shown toast stays in place
    // for toastTitle to read.
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}};
    std::unique_ptr<GlobalAppState> store =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath("data/project-sessions.json")});
    GlobalAppState& state = *store;
    std::unique_ptr<GroupFileWriter> files = std::make_unique<GroupFileWriter>(toasts);
    // The view model reads this flag through the lambda on each call, so a test can change it
    // after construction.
    bool complete = true;
    std::unique_ptr<SubtitlesViewModel> vm =
        std::make_unique<SubtitlesViewModel>(state, *files, [this] { return complete; }, toasts);

    VideoMetadata open(QList<SubtitleStream> streams = {}, double seconds = 600, const QString& name = "aula.mp4") {
        const VideoMetadata video = makeVideo(dir.filePath(name), std::move(streams), seconds);
        state.setImportedVideo(video);
        return video;
    }
    // Adds a group and makes it the active source.
    SubtitleGroup add(const SubtitleGroup& group) {
        state.addSubtitleGroup(group);
        return group;
    }
    // With no active group, this returns a default-constructed group rather than failing.
    SubtitleGroup active() const { return state.activeSubtitleGroup().value_or(SubtitleGroup{}); }
    // Waits for the group files and the session archive to be written.
    bool settle() {
        // The result reflects only waitFor, and flushPendingSave still runs when waitFor returns
        // false.
        const bool idle = waitFor([&] { return files->isIdle(); });
        state.flushPendingSave();
        return idle;
    }
    QString groupFile(const QUuid& id) const {
        return SubtitlesService::groupSubtitleFilePath(id, *state.importedVideo()).value_or(QString());
    }
    // The group's mirror file read back through the ASS decoder.
    std::optional<SubtitleDocument> decodedFile(const QUuid& id) const {
        QFile file(groupFile(id));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        auto document = ASSCodec().decode(file.readAll());
        return document ? std::optional(*document) : std::nullopt;
    }
    // The group as the archive on disk holds it.
    std::optional<SubtitleGroup> archivedGroup(const QUuid& id) const {
        // A second store on the same path reads the file rather than the live state, and the first
        // group with a matching id across all sessions wins.
        auto archive = ProjectSessionStore{dir.filePath("data/project-sessions.json")}.loadArchive();
        if (!archive) return std::nullopt;
        for (const VideoWorkSession& session : archive->sessions)
            for (const SubtitleGroup& group : session.subtitleGroups)
                if (group.id == id) return group;
        return std::nullopt;
    }
    QString toastTitle() const { return toasts.toast() ? toasts.toast()->title : QString(); }
};

// Texts and times of events, the part an ASS file carries.
struct EventLine {
    qint64 startMs;
    qint64 endMs;
    QString text;
    bool operator==(const EventLine&) const = default;
};

// Comparing these lists ignores ids, styles and markup, so only times and plain text must match.
inline QList<EventLine> lines(const QList<SubtitleEvent>& events) {
    QList<EventLine> out;
    for (const SubtitleEvent& e : events)
        out.append({e.start.toMillisecondsSaturating(), e.end.toMillisecondsSaturating(), e.text.plainText()});
    return out;
}

// gtest calls this to print an EventLine in failure messages, e.g. 0-900 hello.
inline void PrintTo(const EventLine& line, std::ostream* os) {
    *os << line.startMs << "-" << line.endMs << " " << line.text.toStdString();
}

} // namespace norvelin::test
