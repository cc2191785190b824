/*
 * Files the open video's session into the archive and asks for a write, the step that the store's
 * operations end with; it also flushes pending writes and clears every stored session.
 */
#include "state/GlobalAppState.h"

#include <QFileInfo>

namespace norvelin {

// --- saving

void GlobalAppState::saveCurrentSession() {
    ensureArchiveLoaded();
    // Without a current key, nothing is filed or written.
    if (!fileCurrentSession()) return;
    const QString key = *currentVideoKey();
    // With a video open, its recent entry is recorded; a key with no video is kept only as the
    // last session's key.
    if (importedVideo())
        m_session->recordRecentProject(*importedVideo(), key);
    else
        m_session->setLastSessionKey(key);
    persistSessions();
}

bool GlobalAppState::fileCurrentSession() {
    if (!currentVideoKey()) return false;
    const QString key = *currentVideoKey();
    VideoWorkSession session;
    session.videoKey = key;
    // The editing event id is not among the fields filed.
    session.subtitleGroups = m_groups->subtitleGroups();
    session.activeSubtitleSelection = m_groups->activeSubtitleSelection();
    session.selectedAudioStreamIndex = m_selectedAudioStreamIndex;
    session.excludedEmbeddedStreamIndices = m_groups->excludedEmbeddedStreamIndices();
    session.selectedSubtitleEventIds = selectedSubtitleEventIds();
    session.subtitleSelectionAnchorId = subtitleSelectionAnchorId();
    session.focusedSubtitleEventId = focusedSubtitleEventId();
    m_session->fileSession(key, std::move(session), m_groups->revisions());
    return true;
}

void GlobalAppState::persistSessions() {
    ensureArchiveLoaded();
    m_saving->requestSave();
}

void GlobalAppState::flushPendingSave() {
    // A read still running ends first: its worker calls back into this store.
    m_session->finishPendingRead();
    m_saving->flush();
}

void GlobalAppState::clearStoredSessions() {
    m_session->clearStoredSessions();
    // The export state is reset along with the video; the menu selection is not.
    dropOpenVideo({.menu = false, .exporter = true});
    // The user asked to forget everything; an unreadable archive kept in place may now be replaced.
    if (!m_saving->isArchiveWritable()) {
        const auto url = sessionStore().storeFilePath();
        // The archive becomes writable again only when a path is known and no file exists there.
        m_saving->setArchiveWritable(url && !QFileInfo(*url).exists());
    }
    persistSessions();
}

} // namespace norvelin
