#pragma once
#include "features/translation/TranslationService.h"
#include "foundation/BackgroundJob.h"
#include "model/SubtitleGroup.h"
#include "model/VideoLanguage.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <stop_token>

namespace norvelin {

class GlobalAppState;
class GroupFileWriter;
class Logger;
class ToastManager;

// Why a batch that came back cannot make a group.
struct TranslationPipelineError {
    enum class Kind { incomplete, unexpectedIdentifiers };
    Kind kind = Kind::incomplete;
    qint64 expected = 0; // events sent
    qint64 received = 0; // incomplete: distinct sent events that came back; unexpected: identifiers never sent

    QString description() const;
};

// The events worth translating: those whose plain text is not blank, in order.
QList<SubtitleEvent> translatableEvents(const SubtitleGroup& group);
// One request per event, its untrimmed plain text keyed by the event's id.
QList<TranslationRequest> makeTranslationRequests(const QList<SubtitleEvent>& events);
// The targets the service cannot reach from a group's language code (none or empty: no target is refused).
// Asks the service once per target, so it runs off the GUI thread; it stops asking once `stop` is requested.
QSet<VideoLanguage> scanUnsupportedTargets(TranslationService& service, const std::optional<QString>& code,
                                           std::stop_token stop = {});

// Translation of the active subtitle group into a new group: the pipeline, the targets the menu offers,
// and the state the menu shows. GUI thread only.
class TranslationViewModel : public QObject {
    Q_OBJECT
public:
    // `files` is the one writer of the groups' mirror files: the new group's file is written in order
    // with the edits that follow it.
    TranslationViewModel(GlobalAppState& state, TranslationService& service, GroupFileWriter& files, ToastManager& toasts,
                         Logger& logger, QObject* parent = nullptr);
    ~TranslationViewModel() override;

    GlobalAppState& state() const { return m_state; }
    TranslationService& service() const { return m_service; }

    bool isTranslating() const { return m_isTranslating; }
    const std::optional<QString>& translationErrorMessage() const { return m_translationErrorMessage; }
    const QSet<VideoLanguage>& unsupportedTranslationTargets() const { return m_unsupportedTargets; }

    // The menu is offered only for an active group with some text.
    bool hasTranslatableEvents() const;
    bool isTranslationTargetDisabled(VideoLanguage language) const;
    TranslationConfiguration makeTranslationConfiguration(VideoLanguage target) const;

    // Translates the active group through the session into a new active group. `done` runs once when the
    // run ends, whatever it did (at once when there is nothing to translate).
    void runTranslation(TranslationSession& session, VideoLanguage target, std::function<void()> done = {});
    void refreshUnsupportedTargets();
    // The session of the running batch is going away without answering: the run ends quietly.
    void abandonRun(const TranslationSession& session);

signals:
    void changed();
    // The new group is active; the page shows it in its caption-source picker.
    void translationGroupCreated(const QUuid& groupId);

private:
    struct Run;
    void finishRun(const Run& run, const TranslationResult& result);
    void completeRun(const Run& run, const QHash<QUuid, QString>& translations);
    void fail(const QString& type, const QString& description, const QString& debugDescription);
    void saveGroupFile(const SubtitleGroup& group, const std::optional<VideoMetadata>& video);
    void cancelIfVideoChanged();
    void setTranslating(bool translating);

    GlobalAppState& m_state;
    TranslationService& m_service;
    GroupFileWriter& m_files;
    ToastManager& m_toasts;
    Logger& m_logger;
    bool m_isTranslating = false;
    std::optional<QString> m_translationErrorMessage;
    QSet<VideoLanguage> m_unsupportedTargets;
    quint64 m_scanGeneration = 0;
    QList<BackgroundJob> m_scans; // scans of unsupported targets that may still run; the newest last
    quint64 m_runId = 0;
    TranslationSession* m_runningSession = nullptr;
    std::optional<QUrl> m_runningVideo;
};

} // namespace norvelin
