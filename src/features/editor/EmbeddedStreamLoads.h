#pragma once
#include "media/SubtitlesService.h"
#include "model/VideoMetadata.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QUuid>

namespace norvelin {

class GlobalAppState;
class ToastManager;

// The readings of embedded subtitle streams under way for one session store. They belong to the store,
// not to the page that asked: leaving the page does not drop a stream being read, and a page made
// meanwhile shows it loading. GUI thread only.
class EmbeddedStreamLoads : public QObject {
    Q_OBJECT
public:
    // The store's loads, made on first use; they go with the store.
    static EmbeddedStreamLoads& of(GlobalAppState& state);

    // Whether a stream of the open video is being read.
    bool isLoading() const;
    // Reads a stream of the open video. The result becomes that video's embedded group (the active
    // source) unless the video was closed or the stream excluded meanwhile; a failure shows
    // "Erro ao extrair" through `toasts`.
    void start(const VideoMetadata& video, const SubtitleStream& stream, ToastManager& toasts);

signals:
    void loadingChanged();

private:
    explicit EmbeddedStreamLoads(GlobalAppState& state);
    void finish(const QPair<QUuid, qint64>& key, const SubtitleStream& stream, const SubtitlesService::LoadResult& result,
                ToastManager& toasts);

    GlobalAppState& m_state;
    QSet<QPair<QUuid, qint64>> m_loading; // video id and stream index
};

} // namespace norvelin
