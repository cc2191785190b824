/*
 * Assembles the app-wide store from its parts, connects their signals to its own, and holds the
 * few plain fields that the store keeps itself. m_selection is built from m_groups' list, and
 * m_looks from both groups and selection, so those parts must exist before them. The hooks given
 * to the session and the groups capture `this` and reach other parts, such as m_saving and
 * m_selection, only when they are called. A waiting save is flushed at application quit when an
 * application instance exists, and again when the store is destroyed.
 */
#include "state/GlobalAppState.h"

#include "foundation/ThreadCheck.h"
#include "foundation/WritesInFlight.h"

#include <QCoreApplication>

namespace norvelin {

// The store's own fields and their notifications. Its operations live beside it, one file per
// concern: the open video and its session (GlobalAppStateSession.cpp; the video, the stored sessions
// and the recents in OpenVideoSession), saving (GlobalAppStateSaving.cpp, with the writer in
// SessionSaving), subtitle groups (GlobalAppStateGroups.cpp, the groups themselves in SubtitleGroups),
// event selection and caption looks (GlobalAppStateSelection.cpp, the selection itself in
// EventSelection, the looks in CaptionLooks). The parts' signals are passed on by the store under the
// same names.

GlobalAppState::GlobalAppState(ProjectSessionStore sessionStore, QObject* parent, ArchiveLoading loading,
                               std::function<void()> beforeBackgroundRead)
    : QObject(parent),
      m_session(std::make_unique<OpenVideoSession>(
          std::move(sessionStore), std::move(beforeBackgroundRead),
          OpenVideoSession::Hooks{.persist = [this] { persistSessions(); },
                                  .archiveUnwritable = [this] { m_saving->setArchiveWritable(false); },
                                  .newIdentity = [this] { return newIdentity(); },
                                  .refileCurrentSession = [this] { fileCurrentSession(); }})),
      m_groups(std::make_unique<SubtitleGroups>(
          [this] { return importedVideo() ? importedVideo()->subtitles : QList<SubtitleStream>{}; },
          [this](const QSet<QUuid>& dropped) { m_selection->removeEvents(dropped); },
          [this](const QUuid& groupId) {
              m_session->releaseFiledEvents(groupId);
              m_saving->takeBackWaitingSave();
          })),
      m_selection(std::make_unique<EventSelection>(m_groups->subtitleGroups())),
      m_looks(std::make_unique<CaptionLooks>(*m_groups, *m_selection)),
      m_saving(std::make_unique<SessionSaving>(m_session->sessionStore(),
                                               [this] { return m_session->archiveToSave(); },
                                               WritesInFlight::shared())) {
    connect(m_session.get(), &OpenVideoSession::videoAboutToChange, this, &GlobalAppState::videoAboutToChange);
    connect(m_session.get(), &OpenVideoSession::importedVideoChanged, this, &GlobalAppState::importedVideoChanged);
    connect(m_session.get(), &OpenVideoSession::recentProjectsChanged, this, &GlobalAppState::recentProjectsChanged);
    connect(m_session.get(), &OpenVideoSession::archiveLoaded, this, &GlobalAppState::archiveLoaded);
    connect(m_groups.get(), &SubtitleGroups::subtitleGroupsEdited, this, &GlobalAppState::subtitleGroupsEdited);
    connect(m_groups.get(), &SubtitleGroups::subtitleGroupsChanged, this, &GlobalAppState::subtitleGroupsChanged);
    connect(m_groups.get(), &SubtitleGroups::activeSubtitleSelectionChanged, this,
            &GlobalAppState::activeSubtitleSelectionChanged);
    connect(m_groups.get(), &SubtitleGroups::excludedEmbeddedStreamIndicesChanged, this,
            &GlobalAppState::excludedEmbeddedStreamIndicesChanged);
    connect(m_selection.get(), &EventSelection::selectedSubtitleEventIdsChanged, this,
            &GlobalAppState::selectedSubtitleEventIdsChanged);
    connect(m_selection.get(), &EventSelection::subtitleSelectionAnchorIdChanged, this,
            &GlobalAppState::subtitleSelectionAnchorIdChanged);
    connect(m_selection.get(), &EventSelection::focusedSubtitleEventIdChanged, this,
            &GlobalAppState::focusedSubtitleEventIdChanged);
    connect(m_selection.get(), &EventSelection::editingSubtitleEventIdChanged, this,
            &GlobalAppState::editingSubtitleEventIdChanged);
    connect(m_saving.get(), &SessionSaving::sessionSaveFailed, this, &GlobalAppState::sessionSaveFailed);
    connect(m_saving.get(), &SessionSaving::sessionSaved, this, &GlobalAppState::sessionSaved);
    // Any other loading mode leaves reading the archive to the session.
    if (loading == ArchiveLoading::now) m_session->readArchiveNow();
    // Without an application instance no quit hook is connected, and only the destructor flushes.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GlobalAppState::flushPendingSave);
}

GlobalAppState::~GlobalAppState() { flushPendingSave(); }

// Created on the first call and never deleted, so its destructor does not run. Its waiting save is
// flushed through the aboutToQuit connection, which exists only if an application instance existed
// at that first call.
GlobalAppState& GlobalAppState::shared() {
    requireApplicationThread("GlobalAppState::shared");
    // The window paints while the archive is read.
    static GlobalAppState* instance =
        new GlobalAppState(ProjectSessionStore{}, nullptr, GlobalAppState::ArchiveLoading::inBackground);
    return *instance;
}

void GlobalAppState::setIdentityGenerator(std::function<QUuid()> generator) { m_identityGenerator = std::move(generator); }
// An injected generator replaces random UUIDs, for example to make identities predictable.
QUuid GlobalAppState::newIdentity() const { return m_identityGenerator ? m_identityGenerator() : QUuid::createUuid(); }
void GlobalAppState::setVideoMetadataLoader(VideoMetadataLoader loader) {
    m_session->setVideoMetadataLoader(std::move(loader));
}

// --- assignments: each notifies, also for an equal value

void GlobalAppState::setSelectedAudioStreamIndex(std::optional<qint64> index) {
    m_selectedAudioStreamIndex = index;
    emit selectedAudioStreamIndexChanged();
}
void GlobalAppState::setExportProgress(std::optional<double> progress) {
    // A NaN or infinite progress is stored as 0, while no progress at all (nullopt) is kept as
    // none.
    if (progress && !std::isfinite(*progress)) progress = 0.0;
    m_exportProgress = progress;
    emit exportProgressChanged();
}
// Forwards to the selection, whose change signal reaches this store through the connection made in
// the constructor.
void GlobalAppState::setEditingSubtitleEventId(std::optional<QUuid> id) { m_selection->setEditingSubtitleEventId(id); }
void GlobalAppState::setSeekToTime(std::optional<double> seconds) {
    m_seekToTime = seconds;
    emit seekToTimeChanged();
}
void GlobalAppState::setPlaybackTime(double seconds) {
    m_playbackTime = seconds;
    emit playbackTimeChanged();
}
void GlobalAppState::setResourceLoading(std::optional<GlobalAppStateAction> action) {
    m_resourceLoading = action;
    emit resourceLoadingChanged();
}

} // namespace norvelin
