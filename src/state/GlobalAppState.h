#pragma once
#include "model/CaptionAppearanceOverride.h"
#include "model/SubtitleGroup.h"
#include "model/SubtitleGroupSelection.h"
#include "model/VideoMetadata.h"
#include "state/CaptionLooks.h"
#include "state/EventSelection.h"
#include "state/GlobalAppStateAction.h"
#include "state/OpenVideoSession.h"
#include "state/SessionSaving.h"
#include "state/StateError.h"
#include "state/SubtitleGroups.h"
#include "state/SubtitleGroupsChange.h"
#include "storage/NorvelinProjectFile.h"
#include "storage/ProjectSessionArchive.h"
#include "storage/VideoWorkSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace norvelin {

// How a resume of a recent project ended: superseded when the user chose something else before it opened.
enum class ResumeOutcome { opened, unavailable, superseded };

// The one store of the editing session, living in the GUI thread. Every property notifies on
// every assignment, also of an equal value. Group and selection changes go only through its
// operations, and each one that applies ends with saveCurrentSession(). A change of the groups is
// told twice: subtitleGroupsEdited names what changed, subtitleGroupsChanged follows it for whoever
// looks at every group again.
// The data lives in parts the store owns, each with its own signals: the open video and the session
// archive (session()), the groups (groups()), the event selection (selection()), the caption looks
// (looks()) and the saving (saving()). The store passes their signals on under the same names, through
// direct connections made before anyone else can connect, and runs the operations that span parts.
class GlobalAppState : public QObject {
    Q_OBJECT

public:
    using SessionMap = OpenVideoSession::SessionMap;
    using OptionalVideo = std::optional<VideoMetadata>;
    using GroupList = QList<SubtitleGroup>;
    using OptionalSelection = std::optional<SubtitleGroupSelection>;
    using IndexSet = QSet<qint64>;
    using OptionalIndex = std::optional<qint64>;
    using OptionalTime = std::optional<double>;
    using IdSet = QSet<QUuid>;
    using OptionalId = std::optional<QUuid>;
    using OptionalAction = std::optional<GlobalAppStateAction>;
    using RecentList = QList<ProjectRecentEntry>;

private:
    Q_PROPERTY(OptionalVideo importedVideo READ importedVideo NOTIFY importedVideoChanged)
    Q_PROPERTY(GroupList subtitleGroups READ subtitleGroups NOTIFY subtitleGroupsChanged)
    Q_PROPERTY(OptionalSelection activeSubtitleSelection READ activeSubtitleSelection NOTIFY activeSubtitleSelectionChanged)
    Q_PROPERTY(IndexSet excludedEmbeddedStreamIndices READ excludedEmbeddedStreamIndices NOTIFY excludedEmbeddedStreamIndicesChanged)
    Q_PROPERTY(OptionalIndex selectedAudioStreamIndex READ selectedAudioStreamIndex WRITE setSelectedAudioStreamIndex NOTIFY selectedAudioStreamIndexChanged)
    Q_PROPERTY(OptionalTime exportProgress READ exportProgress WRITE setExportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(IdSet selectedSubtitleEventIds READ selectedSubtitleEventIds NOTIFY selectedSubtitleEventIdsChanged)
    Q_PROPERTY(OptionalId subtitleSelectionAnchorId READ subtitleSelectionAnchorId NOTIFY subtitleSelectionAnchorIdChanged)
    Q_PROPERTY(OptionalId focusedSubtitleEventId READ focusedSubtitleEventId NOTIFY focusedSubtitleEventIdChanged)
    Q_PROPERTY(OptionalId editingSubtitleEventId READ editingSubtitleEventId WRITE setEditingSubtitleEventId NOTIFY editingSubtitleEventIdChanged)
    Q_PROPERTY(OptionalTime seekToTime READ seekToTime WRITE setSeekToTime NOTIFY seekToTimeChanged)
    Q_PROPERTY(double playbackTime READ playbackTime WRITE setPlaybackTime NOTIFY playbackTimeChanged)
    Q_PROPERTY(OptionalAction resourceLoading READ resourceLoading WRITE setResourceLoading NOTIFY resourceLoadingChanged)
    Q_PROPERTY(RecentList recentProjects READ recentProjects NOTIFY recentProjectsChanged)

public:
    // Loads a video's metadata off the GUI thread and calls `done` back in the GUI thread.
    using VideoMetadataLoaded = OpenVideoSession::VideoMetadataLoaded;
    using VideoMetadataLoader = OpenVideoSession::VideoMetadataLoader;

    // How the archive is read: `now`, before the constructor returns; `inBackground`, on a worker thread
    // started by startReadingArchive (the app starts it once the window's first frame is drawn: read
    // alongside the start-up, it slows the first frame). Until it is in, anything that needs the archive
    // (a save, a stored session, the recents) waits for it, reading it there if no read was started.
    enum class ArchiveLoading { now, inBackground };

    // `beforeBackgroundRead` runs on the worker before it reads (tests hold the read back with it).
    explicit GlobalAppState(ProjectSessionStore sessionStore, QObject* parent = nullptr,
                            ArchiveLoading loading = ArchiveLoading::now,
                            std::function<void()> beforeBackgroundRead = {});
    ~GlobalAppState() override;

    // The process-wide store on the default archive, created on first use in the GUI thread.
    static GlobalAppState& shared();

    // --- properties
    const ProjectSessionStore& sessionStore() const { return m_session->sessionStore(); }
    const std::optional<VideoMetadata>& importedVideo() const { return m_session->importedVideo(); }
    // Whether the last change of the open video moved the same work to its copied file (or playback
    // copy), rather than opening another video or closing it.
    bool importedVideoMovedToCopy() const { return m_session->importedVideoMovedToCopy(); }
    // The open video, its session's key and the session archive (stored sessions, recents), with
    // their signals (which the store passes on under the same names).
    const OpenVideoSession& session() const { return *m_session; }
    const QList<SubtitleGroup>& subtitleGroups() const { return m_groups->subtitleGroups(); }
    const std::optional<SubtitleGroupSelection>& activeSubtitleSelection() const {
        return m_groups->activeSubtitleSelection();
    }
    const QSet<qint64>& excludedEmbeddedStreamIndices() const { return m_groups->excludedEmbeddedStreamIndices(); }
    // The groups with their events, the active group and the embedded streams left out, with their
    // signals (which the store passes on under the same names).
    const SubtitleGroups& groups() const { return *m_groups; }
    const std::optional<qint64>& selectedAudioStreamIndex() const { return m_selectedAudioStreamIndex; }
    const std::optional<double>& exportProgress() const { return m_exportProgress; }
    const QSet<QUuid>& selectedSubtitleEventIds() const { return m_selection->selectedSubtitleEventIds(); }
    const std::optional<QUuid>& subtitleSelectionAnchorId() const { return m_selection->subtitleSelectionAnchorId(); }
    const std::optional<QUuid>& focusedSubtitleEventId() const { return m_selection->focusedSubtitleEventId(); }
    const std::optional<QUuid>& editingSubtitleEventId() const { return m_selection->editingSubtitleEventId(); }
    // The selected events, the anchor, the focus and the event being edited, with their signals
    // (which the store passes on under the same names).
    const EventSelection& selection() const { return *m_selection; }
    // The looks of the active group and its selected events; their changes are the groups' signals.
    const CaptionLooks& looks() const { return *m_looks; }
    const std::optional<double>& seekToTime() const { return m_seekToTime; }
    double playbackTime() const { return m_playbackTime; }
    const std::optional<GlobalAppStateAction>& resourceLoading() const { return m_resourceLoading; }
    // Every stored session decoded, for tests and tools: the first call after a change decodes the
    // whole archive, seconds with hundreds of projects. The app asks for keys (storedSessionKeys) or
    // one session at a time (hasStoredSession, storedSession).
    const SessionMap& sessions() const { return m_session->sessions(); }
    bool hasStoredSession(const QString& key) const { return m_session->hasStoredSession(key); }
    // The session filed under the key, decoded; none when there is none or it cannot be read.
    std::optional<VideoWorkSession> storedSession(const QString& key) const { return m_session->storedSession(key); }
    QStringList storedSessionKeys() const { return m_session->storedSessionKeys(); }
    const std::optional<QString>& currentVideoKey() const { return m_session->currentVideoKey(); }
    const std::optional<QString>& lastSessionKey() const { return m_session->lastSessionKey(); }
    const QList<ProjectRecentEntry>& recentProjects() const { return m_session->recentProjects(); }
    // Whether the archive has been read (always, unless it is read in the background).
    bool isArchiveLoaded() const { return m_session->isArchiveLoaded(); }
    // The recents without waiting: until the archive is read, those at the head of its file, read without
    // the stored sessions (archiveLoaded follows).
    QList<ProjectRecentEntry> loadedRecentProjects() const { return m_session->loadedRecentProjects(); }

    // Written from outside: the transcription panel saves after this one itself.
    void setSelectedAudioStreamIndex(std::optional<qint64> index);
    void setExportProgress(std::optional<double> progress);
    void setEditingSubtitleEventId(std::optional<QUuid> id);
    void setSeekToTime(std::optional<double> seconds);
    void setPlaybackTime(double seconds);
    void setResourceLoading(std::optional<GlobalAppStateAction> action);

    // When the archive could not be read at start it was moved aside: the text to show the user,
    // given once. Waits for the archive.
    std::optional<QString> takeUnreadableArchiveNotice() { return m_session->takeUnreadableArchiveNotice(); }
    // Starts the background read, once; archiveLoaded comes when it is in.
    void startReadingArchive() { m_session->startReadingArchive(); }

    // --- lifecycle
    // `importSource`: the file the video (a preview clip) stands in for while its playback copy is made.
    void setImportedVideo(const std::optional<VideoMetadata>& video, const std::optional<QString>& sessionKey = {},
                          const std::optional<QString>& importSource = {});
    void applySession(const std::optional<VideoWorkSession>& session);
    void saveCurrentSession();
    // Asks for the archive to be written. The saves asked for in one turn of the event loop are
    // handed to the archive's writer thread once, at the end of that turn (before the app is idle
    // again); the GUI thread encodes nothing there.
    void persistSessions();
    // Writes an asked-for save now and waits until every save handed over is on disk; also run
    // when the application quits and when the store goes.
    void flushPendingSave();
    bool hasPendingSave() const { return m_saving->hasPendingSave(); }
    // The saving of the archive, with its writer and the outcome of each write.
    SessionSaving& saving() { return *m_saving; }
    void rekeySessionForCopiedVideo(const VideoMetadata& copiedVideo, const QString& previousKey);
    void closeCurrentVideo();
    void resetAfterCancelledImport();
    void clearStoredSessions();

    // --- recent projects
    void recordRecentProject(const VideoMetadata& video, const QString& sessionKey);
    void removeRecentProject(const QString& sessionKey);
    // Probes the entry's video through the metadata loader, then reads its work; `done` gets whether the
    // project opened. The resume is a choice of what to open (see beginOpenChoice): one that a later
    // choice supersedes opens nothing, and its entry and stored work stay as they were.
    // `previewClip`: the clip that stands in for the entry's video, whose import was interrupted; it
    // opens as the preview record it was (with the size of the entry's video), and the entry stays as it is.
    void resumeRecentProject(const ProjectRecentEntry& entry, std::function<void(ResumeOutcome)> done = {},
                             const std::optional<QString>& previewClip = {});
    // Whether a resumed project's work is being read (off the GUI thread) before it opens.
    bool isResumingProject() const { return m_readingResume; }
    // The user chose a video, a project or a recent to open: the last choice wins. A resume still under
    // way is dropped, its probe and its reading let go of. Gives the choice's number, for isLatestOpenChoice.
    std::uint64_t beginOpenChoice();
    bool isLatestOpenChoice(std::uint64_t choice) const { return choice == m_openChoice; }
    void setVideoMetadataLoader(VideoMetadataLoader loader);
    // How a resumed project's stored session is decoded, on a worker thread (StoredSession::decode unless
    // set; tests watch the thread it runs on).
    using SessionDecoder = std::function<std::expected<VideoWorkSession, StorageError>(const StoredSession&)>;
    void setSessionDecoder(SessionDecoder decoder) { m_sessionDecoder = std::move(decoder); }

    // --- project file
    std::expected<NorvelinProjectFile, ProjectExportError> makeProjectFile();
    void openProjectFile(const NorvelinProjectFile& project, const VideoMetadata& video);

    // --- subtitle groups
    std::optional<SubtitleGroup> activeSubtitleGroup() const;
    QList<SubtitleStream> visibleEmbeddedSubtitleStreams() const;
    std::optional<SubtitleGroupSelection> preferredSubtitleSelection() const;
    void ensureValidSubtitleSelection();
    void setActiveSubtitleSelection(const std::optional<SubtitleGroupSelection>& selection);
    void upsertSubtitleGroup(const SubtitleGroup& group);
    void addSubtitleGroup(const SubtitleGroup& group);
    SubtitleGroup addTranscriptionGroup(SubtitleGroup group);
    SubtitleGroup addTranslationGroup(SubtitleGroup group);
    int transcriptionGroupOrdinal(const SubtitleGroup& group) const;
    int translationGroupOrdinal(const SubtitleGroup& group) const;
    void renameActiveSubtitleGroup(const QString& name);
    std::optional<SubtitleGroup> createEditableCopy(const SubtitleGroup& group);
    void removeSubtitleGroup(const QUuid& id);
    void excludeEmbeddedSubtitleStream(qint64 streamIndex);

    // --- events of a group that is not an embedded stream (one that is, or an unknown event, is left as it is)
    // Puts the edited event in the place of the one with its id.
    void updateSubtitleEvent(const QUuid& groupId, const SubtitleEvent& edited);
    // Inserts the event before `position` (clamped to the group's events).
    void insertSubtitleEvent(const QUuid& groupId, qsizetype position, const SubtitleEvent& event);
    void removeSubtitleEvents(const QUuid& groupId, const QSet<QUuid>& ids);

    // --- event selection and caption styles
    void selectSubtitleEvent(const QUuid& id, bool toggle, bool extend);
    void selectAllSubtitleEvents();
    void clearSubtitleEventSelection();
    void endEditingSubtitleEvent(const QUuid& id);
    void setActiveGroupDefaultStyle(const CaptionAppearance& look);
    // One field of the selected events' overrides, e.g. [](auto& o) { o.textColor = ...; }.
    // The general form of the per-field edit: the change runs on the selected events' overrides, once
    // per distinct override, so it must depend on nothing but the override it is given.
    void setSelectedEventsOverride(const std::function<void(CaptionAppearanceOverride&)>& change);
    template <class T>
    void setSelectedEventsOverride(CaptionFieldOverride<T> CaptionAppearanceOverride::*field,
                                   const CaptionFieldOverride<T>& value) {
        setSelectedEventsOverride([&](CaptionAppearanceOverride& o) { o.*field = value; });
    }
    // Shadow and outline: a value sets it, none removes it.
    void setSelectedEventsShadow(const std::optional<CaptionShadow>& shadow);
    void setSelectedEventsOutline(const std::optional<CaptionOutline>& outline);
    void applyAppearanceToSelectedEvents(const CaptionAppearance& look);
    void revertSelectedEventStyles();
    void clearEventStyleOverrides();

    // For tests: fresh identities come from here (default: random UUIDs).
    void setIdentityGenerator(std::function<QUuid()> generator);

signals:
    // The open video is about to be closed or replaced; its session is still the current one.
    // (This one, importedVideoChanged, recentProjectsChanged and archiveLoaded: passed on from session().)
    void videoAboutToChange();
    void importedVideoChanged();
    // What a change of the groups touched; subtitleGroupsChanged comes right after it. (These, the active
    // group's and the excluded streams': passed on from groups().)
    void subtitleGroupsEdited(const norvelin::SubtitleGroupsChange& change);
    void subtitleGroupsChanged();
    void activeSubtitleSelectionChanged();
    void excludedEmbeddedStreamIndicesChanged();
    void selectedAudioStreamIndexChanged();
    void exportProgressChanged();
    // The selection's four: passed on from selection().
    void selectedSubtitleEventIdsChanged();
    void subtitleSelectionAnchorIdChanged();
    void focusedSubtitleEventIdChanged();
    void editingSubtitleEventIdChanged();
    void seekToTimeChanged();
    void playbackTimeChanged();
    void resourceLoadingChanged();
    void recentProjectsChanged();
    // The archive read in the background is in the store (recentProjectsChanged just before, unless the
    // recents read ahead of it were the same).
    void archiveLoaded();
    // The outcome of each write of the session archive, on the GUI thread (passed on from saving()).
    void sessionSaveFailed(const QString& description);
    void sessionSaved();

    // Resets of the sibling states, connected by whoever owns them (direct connections keep the order).
    void menuSelectionResetRequested();
    void transcriptionResetRequested();
    void importResetRequested();
    void exportResetRequested();
    // After a resume: the import state must report a complete video.
    void backgroundJobFinishRequested();
    // A resumed project's work is being read; the project opens when it is in.
    void resumingProjectChanged();

private:
    // Files the open video's session as it is now, without asking for a write; false with none open.
    bool fileCurrentSession();
    // A stored session decoded off the GUI thread, with the text it was decoded from.
    struct DecodedSession {
        StoredSession from;
        VideoWorkSession session;
    };
    // setImportedVideo, taking the session from `decoded` while the key still holds its text.
    void openImportedVideo(const std::optional<VideoMetadata>& video, const std::optional<QString>& sessionKey,
                           const std::optional<QString>& importSource, const DecodedSession* decoded);
    // The last step of a resume: the entry's session is decoded off the GUI thread, then opened.
    void openResumedProject(const VideoMetadata& video, const ProjectRecentEntry& entry,
                            const std::optional<QString>& importSource, std::uint64_t choice,
                            const std::function<void(ResumeOutcome)>& finish);
    void resetPlayerAndBusyState();
    // Which sibling states go back to their start with the open video, beside transcription and import.
    struct SiblingResets {
        bool menu = false;
        bool exporter = false;
    };
    // The open video goes with its session, the player's place and the busy marks (the shared part of
    // closing it, cancelling its import and clearing every stored session).
    void dropOpenVideo(SiblingResets siblings);

    void ensureArchiveLoaded() const { m_session->ensureArchiveLoaded(); }
    QUuid newIdentity() const;

    std::unique_ptr<OpenVideoSession> m_session;
    // Reads m_session's video, declared before it.
    std::unique_ptr<SubtitleGroups> m_groups;
    std::optional<qint64> m_selectedAudioStreamIndex;
    std::optional<double> m_exportProgress;
    // Reads m_groups' groups, declared before it.
    std::unique_ptr<EventSelection> m_selection;
    // Edits m_groups and reads m_selection, declared before it.
    std::unique_ptr<CaptionLooks> m_looks;
    std::optional<double> m_seekToTime;
    double m_playbackTime = 0;
    std::optional<GlobalAppStateAction> m_resourceLoading;
    std::unique_ptr<SessionSaving> m_saving;
    std::function<QUuid()> m_identityGenerator;
    SessionDecoder m_sessionDecoder;
    // The latest choice of what to open; the resume under way, if any, belongs to it.
    std::uint64_t m_openChoice = 0;
    std::stop_source m_resumeStop;
    bool m_readingResume = false;
};

} // namespace norvelin
