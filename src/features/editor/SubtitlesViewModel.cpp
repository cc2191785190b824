/*
 * Holds the state of the editor's subtitles page and turns its actions into changes in
 * GlobalAppState. Each source has a string picker id: "embedded:" plus a stream index, or "user:"
 * plus an upper-case group UUID. pickerOptions lists the sources, applyPickerSelection turns the
 * chosen id into the store's active selection, and synchronise with fallBackPickerSelection moves
 * the picker back to what the store holds. Both directions are wired only by followStore, and
 * m_synchronising stops re-entry while the store announces its own changes. Group and event
 * commands check that the active group is editable, change the store, then save or remove its file
 * through GroupFileWriter when a video is imported.
 */
#include "features/editor/SubtitlesViewModel.h"

#include "features/editor/EmbeddedStreamLoads.h"
#include "foundation/Localization.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "state/GlobalAppState.h"

#include <QRegularExpression>

#include <cmath>

namespace norvelin {

namespace {

// Picker id prefixes. Every test for an id's kind is a startsWith on one of these two.
const QString kEmbeddedPrefix = QStringLiteral("embedded:");
const QString kUserPrefix = QStringLiteral("user:");

bool isEmbeddedOrigin(const SubtitleGroup& group) { return group.origin.kind == SubtitleGroupOrigin::Kind::embedded; }

QString trimmedName(const QString& text) { return text.trimmed(); }

// Finds the group extracted from a stream, if any. The pointer refers into the list passed in.
const SubtitleGroup* findEmbeddedGroup(const QList<SubtitleGroup>& groups, qint64 streamIndex) {
    for (const SubtitleGroup& group : groups)
        if (isEmbeddedOrigin(group) && group.origin.streamIndex == streamIndex) return &group;
    return nullptr;
}

// Returns -1 when no event has the id, which includes the null id that addEvent passes.
qsizetype indexOfEvent(const QList<SubtitleEvent>& events, const QUuid& id) {
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events.at(i).id == id) return i;
    return -1;
}

} // namespace

SubtitlesViewModel::SubtitlesViewModel(GlobalAppState& state, GroupFileWriter& files, CompletenessCheck hasCompleteVideo,
                                       ToastManager& toasts, TemplateSource templates, QObject* parent)
    : QObject(parent), m_state(state), m_files(files), m_hasCompleteVideo(std::move(hasCompleteVideo)),
      m_toasts(toasts), m_templates(std::move(templates)) {
    // Without a check, the video is treated as complete, so embedded streams are offered and
    // loadable at once.
    if (!m_hasCompleteVideo) m_hasCompleteVideo = [] { return true; };
    // The load tracker belongs to the store; this model only relays its loading changes as its own
    // signal.
    connect(&EmbeddedStreamLoads::of(m_state), &EmbeddedStreamLoads::loadingChanged, this,
            &SubtitlesViewModel::isLoadingSubtitleChanged);
    if (!m_templates) m_templates = [] { return SubtitlesService::availableTemplates(); };
}

SubtitlesViewModel::~SubtitlesViewModel() = default;

// --- published state

void SubtitlesViewModel::setSearchText(const QString& text) {
    if (text == m_searchText) return;
    m_searchText = text;
    emit searchTextChanged();
}

void SubtitlesViewModel::setPickerSelection(const QString& id) {
    // Each setter signals only on a real change. This matters most here: pickerSelectionChanged
    // drives applyPickerSelection once followStore is wired, so an unchanged id does not re-apply.
    if (id == m_pickerSelection) return;
    m_pickerSelection = id;
    emit pickerSelectionChanged();
}

void SubtitlesViewModel::clearStartsInEditMode(const QUuid& id) {
    if (m_startingInEditMode.remove(id)) emit subtitleIdsStartingInEditModeChanged();
}

void SubtitlesViewModel::setIsCreatingGroup(bool on) {
    if (on == m_isCreatingGroup) return;
    m_isCreatingGroup = on;
    emit isCreatingGroupChanged();
}

void SubtitlesViewModel::setNewGroupName(const QString& name) {
    if (name == m_newGroupName) return;
    m_newGroupName = name;
    emit newGroupNameChanged();
}

void SubtitlesViewModel::setIsRenamingGroup(bool on) {
    if (on == m_isRenamingGroup) return;
    m_isRenamingGroup = on;
    emit isRenamingGroupChanged();
}

void SubtitlesViewModel::setRenameGroupName(const QString& name) {
    if (name == m_renameGroupName) return;
    m_renameGroupName = name;
    emit renameGroupNameChanged();
}

// --- picker ids

std::optional<qint64> SubtitlesViewModel::embeddedStreamIndex(const QString& id) {
    if (!id.startsWith(kEmbeddedPrefix)) return std::nullopt;
    QString rest = id;
    rest.remove(kEmbeddedPrefix);
    // The whole remainder must be an optional sign and decimal digits: "embedded:12" gives 12,
    // while "embedded:" and "embedded:1a" give nullopt. toLongLong also fails on a value too large
    // for qint64, which is then rejected through ok.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(rest).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString SubtitlesViewModel::userPickerId(const QUuid& groupId) {
    // Picker ids are compared as strings, so the id of a group is always built in this one form,
    // without braces and upper-case.
    return kUserPrefix + groupId.toString(QUuid::WithoutBraces).toUpper();
}

QString SubtitlesViewModel::embeddedPickerId(qint64 streamIndex) { return kEmbeddedPrefix + QString::number(streamIndex); }

CaptionAppearance SubtitlesViewModel::defaultGroupLook() {
    // The default template's appearance, sanitised against the default caption appearance.
    return SubtitleTemplate::defaultTemplate().appearance.sanitized(CaptionAppearance::defaultAppearance());
}

// --- caption sources

QList<PickerOption> SubtitlesViewModel::pickerOptions() const {
    QList<PickerOption> options;
    // Embedded streams are offered only for a complete video and come first. Groups whose origin
    // is embedded are skipped in the second loop because their stream's entry already stands for
    // them.
    if (m_hasCompleteVideo())
        for (const SubtitleStream& stream : m_state.visibleEmbeddedSubtitleStreams())
            options.append({embeddedPickerId(stream.streamIndex), stream.displayName()});
    for (const SubtitleGroup& group : m_state.subtitleGroups())
        if (!isEmbeddedOrigin(group)) options.append({userPickerId(group.id), group.name});
    return options;
}

void SubtitlesViewModel::applyPickerSelection() {
    const QString id = m_pickerSelection;
    // The empty placeholder id selects nothing and leaves the store as it is.
    if (id.isEmpty()) return;
    if (id.startsWith(kEmbeddedPrefix)) {
        // An embedded id is ignored until the video is complete, matching pickerOptions, which
        // does not list it before then.
        if (!m_hasCompleteVideo()) return;
        if (const auto index = embeddedStreamIndex(id)) loadEmbeddedStream(*index);
        return;
    }
    if (id.startsWith(kUserPrefix)) {
        QString rest = id;
        rest.remove(kUserPrefix);
        const QUuid groupId = QUuid::fromString(rest);
        // An id whose UUID part does not parse yields a null UUID and changes nothing.
        if (!groupId.isNull()) m_state.setActiveSubtitleSelection(SubtitleGroupSelection::userGroup(groupId));
    }
}

void SubtitlesViewModel::syncPickerSelection() {
    // The store announces every change it makes while we synchronise: those calls add nothing.
    if (m_synchronising) return;
    m_synchronising = true;
    synchronise(true);
    m_synchronising = false;
}

void SubtitlesViewModel::refreshSources() {
    QList<PickerOption> options = pickerOptions();
    // Listeners hear pickerOptionsChanged only when the list really differs from the one last
    // offered.
    if (options != m_offeredOptions) {
        m_offeredOptions = std::move(options);
        emit pickerOptionsChanged();
    }
    syncPickerSelection();
}

void SubtitlesViewModel::synchronise(bool mayFallBack) {
    // The store fixes its own selection first, so the candidate below comes from a valid selection
    // or from none.
    m_state.ensureValidSubtitleSelection();
    if (const auto& selection = m_state.activeSubtitleSelection()) {
        const QString candidate = selection->kind == SubtitleGroupSelection::Kind::userGroup
                                      ? userPickerId(selection->id)
                                      : embeddedPickerId(selection->streamIndex);
        const QList<PickerOption> options = pickerOptions();
        const bool listed = std::any_of(options.cbegin(), options.cend(),
                                        [&](const PickerOption& option) { return option.id == candidate; });
        // A listed candidate is adopted; a selection whose source is not in the picker falls
        // through. With an embedded stream 3 selected in the store while the video is incomplete,
        // "embedded:3" is not listed, so it falls through.
        if (listed) {
            setPickerSelection(candidate);
            return;
        }
    }
    if (mayFallBack) {
        fallBackPickerSelection();
    } else {
        // The preferred source has no entry yet (an embedded stream before the import is complete):
        // falling back again would pick the same source forever.
        setPickerSelection(QString());
    }
}

// Without a preferred source, a single offered source is chosen and applied at once; zero or
// several leave the placeholder.
void SubtitlesViewModel::fallBackPickerSelection() {
    const auto preferred = m_state.preferredSubtitleSelection();
    if (!preferred) {
        const QList<PickerOption> options = pickerOptions();
        if (options.size() == 1) {
            setPickerSelection(options.first().id);
            applyPickerSelection();
        } else {
            setPickerSelection(QString());
        }
        return;
    }
    // The preferred source goes to the store, and synchronise(false) then checks it without
    // falling back again, so the chain stops after one step.
    m_state.setActiveSubtitleSelection(*preferred);
    synchronise(false);
}

void SubtitlesViewModel::followStore() {
    connect(&m_state, &GlobalAppState::activeSubtitleSelectionChanged, this, &SubtitlesViewModel::syncPickerSelection);
    connect(&m_state, &GlobalAppState::excludedEmbeddedStreamIndicesChanged, this,
            &SubtitlesViewModel::syncPickerSelection);
    // On the named change, which comes first: the page's own refresh follows it.
    connect(&m_state, &GlobalAppState::subtitleGroupsEdited, this, [this, count = m_state.subtitleGroups().size()]() mutable {
        // Only a change in the number of groups moves the picker; an edited event does not.
        if (m_state.subtitleGroups().size() == count) return;
        count = m_state.subtitleGroups().size();
        syncPickerSelection();
    });
    // Completes the loop: a new picker id is pushed into the store.
    connect(this, &SubtitlesViewModel::pickerSelectionChanged, this, &SubtitlesViewModel::applyPickerSelection);
}

bool SubtitlesViewModel::isLoadingSubtitle() const { return EmbeddedStreamLoads::of(m_state).isLoading(); }

void SubtitlesViewModel::loadEmbeddedStream(qint64 streamIndex) {
    // A stream the user excluded is never loaded again from the picker.
    if (m_state.excludedEmbeddedStreamIndices().contains(streamIndex)) return;
    if (findEmbeddedGroup(m_state.subtitleGroups(), streamIndex)) {
        // A stream that was already extracted is only selected; nothing is read again.
        m_state.setActiveSubtitleSelection(SubtitleGroupSelection::embedded(int(streamIndex)));
        return;
    }
    const auto& video = m_state.importedVideo();
    if (!video) return;
    const QList<SubtitleStream> streams = m_state.visibleEmbeddedSubtitleStreams();
    const auto stream = std::find_if(streams.cbegin(), streams.cend(),
                                     [&](const SubtitleStream& s) { return s.streamIndex == streamIndex; });
    // Only a stream still in the visible list of the imported video can be extracted.
    if (stream == streams.cend()) return;
    // One extraction per stream at a time: a second pick while it runs would only repeat it. The
    // reading belongs to the store, so it lands there even when this page is gone by then.
    EmbeddedStreamLoads::of(m_state).start(*video, *stream, m_toasts);
}

// --- groups

QString SubtitlesViewModel::suggestedGroupName() const {
    const QString base = localized(QStringLiteral("Nova legenda"));
    const auto manual = std::count_if(m_state.subtitleGroups().cbegin(), m_state.subtitleGroups().cend(),
                                      [](const SubtitleGroup& g) { return g.origin.kind == SubtitleGroupOrigin::Kind::manual; });
    // 0 manual groups gives the base name alone; 2 manual groups give the base name followed by "
    // 3".
    return manual == 0 ? base : base + QLatin1Char(' ') + QString::number(manual + 1);
}

bool SubtitlesViewModel::canCreateGroup() const { return !trimmedName(m_newGroupName).isEmpty(); }
bool SubtitlesViewModel::canCommitRename() const { return !trimmedName(m_renameGroupName).isEmpty(); }

void SubtitlesViewModel::createGroup() {
    const QString name = trimmedName(m_newGroupName);
    if (name.isEmpty()) return;
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.origin = SubtitleGroupOrigin::manual();
    group.defaultStyle = defaultGroupLook();
    // A new group is an ASS document with one style named "Default", the same style name that
    // addEvent gives new events.
    group.document.format = SubtitleCodec::ass;
    group.document.metadata.title = name;
    group.document.styles.append(SubtitleStyle{QUuid::createUuid(), QStringLiteral("Default"), QStringLiteral("Arial"), 40.0,
                                               std::nullopt});
    m_state.addSubtitleGroup(group);
    // Selecting the new id triggers applyPickerSelection through followStore, which makes the new
    // group active in the store.
    setPickerSelection(userPickerId(group.id));
    setIsCreatingGroup(false);
    setNewGroupName(QString());
}

void SubtitlesViewModel::beginRenamingGroup() {
    const auto group = m_state.activeSubtitleGroup();
    // Embedded groups are read-only, so renaming them never starts.
    if (!group || isEmbeddedOrigin(*group)) return;
    setRenameGroupName(group->name);
    setIsRenamingGroup(true);
}

void SubtitlesViewModel::commitRename() {
    const QString name = trimmedName(m_renameGroupName);
    if (name.isEmpty()) return;
    m_state.renameActiveSubtitleGroup(name);
    setIsRenamingGroup(false);
    setRenameGroupName(QString());
    // Re-syncs the picker against the store after the active group's name has changed in it.
    syncPickerSelection();
}

void SubtitlesViewModel::createEditableCopy() {
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return;
    // The store may decline to make a copy; the picker moves only when it returns one.
    if (const auto copy = m_state.createEditableCopy(*group)) setPickerSelection(userPickerId(copy->id));
}

void SubtitlesViewModel::deleteActiveGroup() {
    std::optional<QUuid> removedGroup;
    if (isEmbeddedSelection()) {
        const auto index = selectedEmbeddedStreamIndex();
        if (!index) return;
        // An embedded stream is excluded rather than deleted. If it had been extracted, its
        // group's id is kept so that its file can be removed below.
        if (const SubtitleGroup* loaded = findEmbeddedGroup(m_state.subtitleGroups(), *index)) removedGroup = loaded->id;
        m_state.excludeEmbeddedSubtitleStream(*index);
    } else {
        const auto group = m_state.activeSubtitleGroup();
        if (!group) return;
        removedGroup = group->id;
        m_state.removeSubtitleGroup(group->id);
    }
    m_state.clearSubtitleEventSelection();
    // The picker is cleared before syncing, so the sync starts from no selection and may fall back
    // to the preferred or only remaining source.
    setPickerSelection(QString());
    syncPickerSelection();
    // A file is removed only for a group that existed; an embedded stream that was never extracted
    // had none.
    if (removedGroup && m_state.importedVideo()) m_files.remove(*removedGroup, *m_state.importedVideo());
}

QString SubtitlesViewModel::groupSummary() const {
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return {};
    // The language code is shown upper-case; without one, a localised "unknown" label is shown.
    const QString language = group->languageCode ? group->languageCode->toUpper() : localized(QStringLiteral("Desconhecido"));
    QString look = localized(QStringLiteral("Personalizado"));
    // The look is the name of the first template whose appearance equals the group's default
    // style; otherwise it stays the localised "custom" label.
    for (const SubtitleTemplate& candidate : m_templates())
        if (candidate.appearance == group->defaultStyle) {
            look = candidate.name;
            break;
        }
    const int customised = m_state.looks().customisedEventsInActiveGroup();
    return localizedFormat(QStringLiteral("%@ • %lld legendas • %@ • %lld personalizadas"),
                           {language, qlonglong(group->document.events.size()), look, qlonglong(customised)});
}

QString SubtitlesViewModel::activeGroupDisplayName() const {
    if (const auto group = m_state.activeSubtitleGroup()) return group->name;
    // For a picked embedded stream that has no group yet, the stream's display name is used;
    // otherwise the result is empty.
    if (const auto index = embeddedStreamIndex(m_pickerSelection))
        for (const SubtitleStream& stream : m_state.visibleEmbeddedSubtitleStreams())
            if (stream.streamIndex == *index) return stream.displayName();
    return {};
}

bool SubtitlesViewModel::hasActiveGroup() const { return m_state.activeSubtitleGroup().has_value(); }

bool SubtitlesViewModel::isActiveGroupEditable() const {
    const auto group = m_state.activeSubtitleGroup();
    return group && !isEmbeddedOrigin(*group);
}

bool SubtitlesViewModel::isEmbeddedSelection() const {
    // An active group decides by its origin; only without one does the picker id's prefix count.
    if (const auto group = m_state.activeSubtitleGroup()) return isEmbeddedOrigin(*group);
    return m_pickerSelection.startsWith(kEmbeddedPrefix);
}

bool SubtitlesViewModel::hasGroupOrEmbeddedSelection() const {
    return hasActiveGroup() || m_pickerSelection.startsWith(kEmbeddedPrefix);
}

std::optional<qint64> SubtitlesViewModel::selectedEmbeddedStreamIndex() const {
    const auto group = m_state.activeSubtitleGroup();
    if (group && isEmbeddedOrigin(*group)) return group->origin.streamIndex;
    return embeddedStreamIndex(m_pickerSelection);
}

// --- events

bool SubtitlesViewModel::matchesSearch(const SubtitleEvent& event) const {
    // Plain-text, case-insensitive substring match; an empty search matches every event.
    return m_searchText.isEmpty() || event.text.plainText().contains(m_searchText, Qt::CaseInsensitive);
}

QList<SubtitleEvent> SubtitlesViewModel::filteredEvents() const {
    const auto group = m_state.activeSubtitleGroup();
    if (!group) return {};
    // With no search, the whole event list is returned without filtering.
    if (m_searchText.isEmpty()) return group->document.events;
    QList<SubtitleEvent> kept;
    for (const SubtitleEvent& event : group->document.events)
        if (matchesSearch(event)) kept.append(event);
    return kept;
}

qint64 SubtitlesViewModel::newEventEndMilliseconds(double videoDurationSeconds) {
    double seconds = 2.0;
    // A NaN, zero or negative duration keeps 2 s, and longer videos are capped at 2 s. For a
    // 1.2345 s video: 1234.5 rounds to 1235 ms.
    if (std::isfinite(videoDurationSeconds) && videoDurationSeconds > 0) seconds = std::min(videoDurationSeconds, 2.0);
    return qint64(std::round(seconds * 1000.0)); // std::round: halves away from zero
}

const SubtitleGroup* SubtitlesViewModel::editableActiveGroup() const {
    // Read from the store's groups directly as a pointer, without going through
    // activeSubtitleGroup.
    const SubtitleGroup* group = m_state.groups().activeGroupPointer();
    // An embedded stream is read-only whoever asks: a stale card or a queued commit must not edit it.
    return group && !isEmbeddedOrigin(*group) ? group : nullptr;
}

void SubtitlesViewModel::addEvent() {
    const EventPlace place = editablePlaceOf({});
    // The null event id gives position -1 but the group's size, so the new event is inserted at
    // the end; a null group id means there is no editable group.
    if (place.groupId.isNull()) return;
    const auto& video = m_state.importedVideo();
    const double duration = video ? video->duration.seconds() : std::nan("");
    // Without an imported video, the end stays at 2000 ms; with one, it is derived from the
    // video's duration.
    const qint64 endMs = video ? newEventEndMilliseconds(duration) : 2000;
    SubtitleEvent event(QUuid::createUuid(), Duration::fromMilliseconds(0), Duration::fromMilliseconds(endMs),
                        QStringLiteral("Default"), {}, SubtitleText::plain(QString()));
    m_state.insertSubtitleEvent(place.groupId, place.groupSize, event);
    m_state.selectSubtitleEvent(event.id, false, false);
    m_state.setEditingSubtitleEventId(event.id);
    // The new event is marked both as new and as starting in edit mode; saveEvent and removeMarks
    // clear both marks.
    m_newSubtitleIds.append(event.id);
    emit newSubtitleIdsChanged();
    m_startingInEditMode.insert(event.id);
    emit subtitleIdsStartingInEditModeChanged();
    persistActiveGroupFile();
}

void SubtitlesViewModel::removeMarks(const QUuid& id) {
    // Each signal is sent only if its set actually held the id.
    if (m_startingInEditMode.remove(id)) emit subtitleIdsStartingInEditModeChanged();
    if (m_newSubtitleIds.removeAll(id) > 0) emit newSubtitleIdsChanged();
}

SubtitlesViewModel::EventPlace SubtitlesViewModel::editablePlaceOf(const QUuid& eventId) const {
    const SubtitleGroup* group = editableActiveGroup();
    if (!group) return {};
    // Pairs the group id with the event's position, or -1 if it is not found, and with the event
    // count, which addEvent uses as its insertion point.
    return EventPlace{group->id, indexOfEvent(group->document.events, eventId), group->document.events.size()};
}

void SubtitlesViewModel::saveEvent(const SubtitleEvent& edited) {
    const EventPlace place = editablePlaceOf(edited.id);
    // An event that is not in an editable active group is ignored, whether the group is embedded,
    // the event is unknown or it belongs to another group.
    if (place.position < 0) return;
    m_state.updateSubtitleEvent(place.groupId, edited);
    m_state.endEditingSubtitleEvent(edited.id);
    removeMarks(edited.id);
    persistActiveGroupFile();
}

void SubtitlesViewModel::duplicateEvent(const SubtitleEvent& event) {
    const EventPlace place = editablePlaceOf(event.id);
    if (place.position < 0) return;
    const SubtitleEvent copy = event.duplicated();
    // The copy is placed directly after the original, so an event at position 4 gets its copy at
    // 5.
    m_state.insertSubtitleEvent(place.groupId, place.position + 1, copy);
    m_newSubtitleIds.append(copy.id);
    emit newSubtitleIdsChanged();
    persistActiveGroupFile();
}

void SubtitlesViewModel::deleteEvent(const SubtitleEvent& event) {
    const EventPlace place = editablePlaceOf(event.id);
    if (place.position < 0) return;
    m_state.removeSubtitleEvents(place.groupId, {event.id});
    // If the deleted event was selected, the whole selection is cleared, not just that event.
    if (m_state.selectedSubtitleEventIds().contains(event.id)) m_state.clearSubtitleEventSelection();
    persistActiveGroupFile();
}

void SubtitlesViewModel::beginEditingEvent(const SubtitleEvent& event) {
    if (!editableActiveGroup()) return;
    // Editing does not start while several events are selected.
    if (m_state.selectedSubtitleEventIds().size() > 1) return;
    m_state.selectSubtitleEvent(event.id, false, false);
    m_state.setEditingSubtitleEventId(event.id);
}

void SubtitlesViewModel::persistActiveGroupFile() {
    if (!m_state.importedVideo()) return;
    // Saves the active group as the store returns it. Without an imported video, nothing is
    // written.
    if (const auto group = m_state.activeSubtitleGroup()) m_files.save(*group, *m_state.importedVideo());
}

} // namespace norvelin
