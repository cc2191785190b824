// archive: the cost of one save after one edit (the whole session archive rewritten) with
// 10, 50 and 200 saved sessions of 1,000 events each, and the archive's size.
#include "BenchRegistry.h"

#include "state/GlobalAppState.h"
#include "storage/StorageJson.h"

#include <QJsonDocument>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

using namespace norvelin;

SubtitleGroup benchGroup(int events) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Transcrição — Faixa 1 (Português)");
    group.languageCode = QStringLiteral("pt");
    group.origin = SubtitleGroupOrigin::transcription(1, QStringLiteral("pt"));
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 2000);
        event.end = Duration::fromMilliseconds(i * 2000 + 1800);
        event.text = SubtitleText::plain(QStringLiteral("Uma frase de legenda de tamanho comum, número %1.").arg(i));
        if (i % 10 == 0) {
            CaptionAppearanceOverride o;
            o.fontScale = CaptionFieldOverride<double>::set(0.04);
            event.appearanceOverride = o;
        }
        group.document.events.append(event);
    }
    return group;
}

VideoMetadata benchVideo(int n) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(QStringLiteral("/videos/clip-%1.mp4").arg(n));
    video.fileName = QStringLiteral("clip-%1.mp4").arg(n);
    video.fileType = QStringLiteral("mp4");
    video.fileSize = 1000000 + n;
    return video;
}

int run(const QStringList&) {
    for (int sessions : {10, 50, 200}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("project-sessions.json"));
        {
            // Build the archive once, writing it a single time at the end.
            ProjectSessionArchive archive;
            const SubtitleGroup group = benchGroup(1000);
            for (int n = 0; n < sessions; ++n) {
                VideoWorkSession session = VideoWorkSession::fresh(QStringLiteral("/videos/clip-%1.mp4|%2").arg(n).arg(1000000 + n));
                SubtitleGroup copy = group;
                copy.id = QUuid::createUuid();
                session.subtitleGroups = {copy};
                session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(copy.id);
                archive.sessions.insert(session.videoKey, session);
            }
            if (!ProjectSessionStore{path}.saveArchive(archive)) return 1;
        }
        GlobalAppState state(ProjectSessionStore{path});
        state.setImportedVideo(benchVideo(0));
        const auto active = state.activeSubtitleGroup();
        if (!active) return 1;
        // One edit = one event click, which saves the whole archive.
        const int rounds = sessions >= 200 ? 10 : 30;
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            state.selectSubtitleEvent(active->document.events.at(i).id, false, false);
            state.flushPendingSave();
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (qEnvironmentVariableIsSet("NORVELIN_BENCH_DETAIL")) {
            const VideoWorkSession current = state.sessions().value(state.currentVideoKey().value());
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 10; ++i) QJsonDocument(current.toJson()).toJson(QJsonDocument::Compact);
            std::printf("  encode one session: %.2f ms\n", t.nsecsElapsed() / 1e7);
            ProjectSessionArchive a;
            a.sessions = state.sessions();
            const QByteArray bytes = a.encode();
            t.restart();
            for (int i = 0; i < 10; ++i) storagejson::writeAtomically(path, bytes);
            std::printf("  write %lld bytes atomically: %.2f ms\n", qint64(bytes.size()), t.nsecsElapsed() / 1e7);
        }
        std::sort(ms.begin(), ms.end());
        {
            // The same save encoding every session anew (no cache), for comparison.
            std::vector<double> full;
            for (int i = 0; i < std::min(rounds, 10); ++i) {
                QElapsedTimer timer;
                timer.start();
                ProjectSessionArchive archive;
                archive.sessions = state.sessions();
                archive.lastSessionKey = state.lastSessionKey();
                archive.recents = state.recentProjects();
                if (!ProjectSessionStore{path}.saveArchive(archive)) return 1;
                full.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::sort(full.begin(), full.end());
            std::printf("archive save without the encoding cache, %d sessions (median): %.2f ms\n", sessions,
                        full[full.size() / 2]);
        }
        std::printf("archive save, %d sessions x 1000 events (median): %.2f ms\n", sessions, ms[ms.size() / 2]);
        std::printf("archive save, %d sessions x 1000 events (max): %.2f ms\n", sessions, ms.back());
        // A slider tick in the style inspector: one field of the selected event, the group re-encoded.
        std::vector<double> style;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            state.setSelectedEventsOverride(&CaptionAppearanceOverride::positionY, CaptionFieldOverride<double>::set(0.5 + i / 100.0));
            state.flushPendingSave();
            style.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(style.begin(), style.end());
        std::printf("archive save after a style edit, %d sessions (median): %.2f ms\n", sessions, style[style.size() / 2]);
        std::printf("archive size, %d sessions: %.2f MB\n", sessions, QFileInfo(path).size() / 1e6);
    }
    std::printf("peak memory: %ld KiB\n", norvelin::bench::peakRssKiB());
    return 0;
}

const norvelin::bench::Register registration("archive", run);

} // namespace
