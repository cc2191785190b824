#include "state/SessionSaving.h"

#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/WritesInFlight.h"

namespace norvelin {

namespace {

const QString kStandingKey = QStringLiteral("session archive");

} // namespace

SessionSaving::SessionSaving(ProjectSessionStore store, std::function<StoredProjectSessionArchive()> snapshot,
                             WritesInFlight& writes, QObject* parent)
    : QObject(parent), m_snapshot(std::move(snapshot)) {
    m_writer = std::make_unique<ProjectSessionWriter>(
        std::move(store),
        [this, &writes](const StorageError& error) {
            Logger::shared().error(QStringLiteral("Failed to save project sessions"), error.logText());
            // A quit tells it until a save succeeds: the last save, made as the quit goes, has no window.
            writes.failStanding(kStandingKey, localized(QStringLiteral("Projetos salvos")), error.description());
            // The writer's thread: the window hears of it on the GUI thread.
            QMetaObject::invokeMethod(
                this, [this, text = error.description()] { emit sessionSaveFailed(text); }, Qt::QueuedConnection);
        },
        [this, &writes] {
            writes.written(kStandingKey);
            QMetaObject::invokeMethod(this, [this] { emit sessionSaved(); }, Qt::QueuedConnection);
        });
}

// The writer writes what was handed over before it stops.
SessionSaving::~SessionSaving() = default;

void SessionSaving::requestSave() {
    if (m_savePending) return;
    m_savePending = true;
    QMetaObject::invokeMethod(this, &SessionSaving::handPendingSaveToWriter, Qt::QueuedConnection);
}

void SessionSaving::handPendingSaveToWriter() {
    if (!m_savePending) return;
    // Never write before the archive is in (the snapshot waits for it): the file would lose the stored work.
    StoredProjectSessionArchive archive = m_snapshot();
    m_savePending = false;
    if (!m_archiveWritable) {
        Logger::shared().error(QStringLiteral("Failed to save project sessions"),
                               QStringLiteral("the unreadable archive is still in place"));
        emit sessionSaveFailed(localized(QStringLiteral("O arquivo de projetos salvos não pôde ser lido e continua no lugar.")));
        return;
    }
    // Shares the maps and lists with the writer: the next edit copies what it changes.
    m_writer->write(std::move(archive));
}

void SessionSaving::takeBackWaitingSave() {
    // Freed here: it shares what the store holds, so this lets go of references and frees little.
    if (m_writer->withdrawHanded()) requestSave();
}

void SessionSaving::flush() {
    handPendingSaveToWriter();
    m_writer->waitUntilWritten();
}

} // namespace norvelin
