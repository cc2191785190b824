/*
 * Holds the import's observable state: the importing flag, phase, progress, whether the video is
 * complete, and the kind of background job. Each setter emits its own signal and then changed. A
 * generation counter goes up on every begin or reset, so callers can tag background events.
 * beginBackgroundJob and updateBackgroundProgress drop events whose generation is no longer
 * current. The usual order is beginImport, markCreatingPreview, beginBackgroundJob and progress
 * updates, then finishBackgroundJob or resetImport.
 */
#include "features/import/ImporterState.h"

#include "foundation/Localization.h"

#include <algorithm>

namespace norvelin {

ImporterState::ImporterState(QObject* parent) : QObject(parent) {}

ImporterState& ImporterState::shared() {
    // Created on the first call and never deleted, so it outlives any object that still refers to
    // it at exit.
    static ImporterState* instance = new ImporterState;
    return *instance;
}

bool ImporterState::isBackgroundWorking() const {
    return m_importPhase == ImportPhase::copying || m_importPhase == ImportPhase::copyingBackground;
}

QString ImporterState::backgroundJobLabel() const {
    return m_backgroundJob == ImportBackgroundJob::preparingProxy
               ? localized(QStringLiteral("Preparando vídeo completo..."))
               : localized(QStringLiteral("Carregando vídeo completo..."));
}

void ImporterState::setImporting(bool value) {
    m_isImporting = value;
    emit isImportingChanged();
    emit changed();
}

void ImporterState::setImportProgress(std::optional<double> value) {
    m_importProgress = value;
    emit importProgressChanged();
    emit changed();
}

void ImporterState::setImportPhase(ImportPhase value) {
    m_importPhase = value;
    emit importPhaseChanged();
    emit changed();
}

void ImporterState::setHasCompleteVideo(bool value) {
    m_hasCompleteVideo = value;
    emit hasCompleteVideoChanged();
    emit changed();
}

void ImporterState::setBackgroundJob(ImportBackgroundJob value) {
    m_backgroundJob = value;
    emit backgroundJobChanged();
    emit changed();
}

void ImporterState::assignAll(bool importing, ImportPhase phase, std::optional<double> progress, bool complete,
                              ImportBackgroundJob job) {
    // Every setter runs even when its value is unchanged, so listeners of changed hear it five
    // times per call.
    setImporting(importing);
    setImportPhase(phase);
    setImportProgress(progress);
    setHasCompleteVideo(complete);
    setBackgroundJob(job);
}

void ImporterState::beginImport() {
    ++m_importGeneration; // unsigned: wraps
    assignAll(true, ImportPhase::analyzing, std::nullopt, false, ImportBackgroundJob::copying);
}

void ImporterState::endImport() { resetImport(); }

void ImporterState::resetImport() {
    ++m_importGeneration;
    assignAll(false, ImportPhase::idle, std::nullopt, false, ImportBackgroundJob::copying);
}

void ImporterState::markCreatingPreview() {
    // Ignored once the import has moved past its first stages, for example in copyingBackground
    // with importing false, so a late preview event cannot pull the phase back.
    if (!m_isImporting && m_importPhase != ImportPhase::analyzing && m_importPhase != ImportPhase::creatingPreview)
        return;
    setImporting(true);
    setImportPhase(ImportPhase::creatingPreview);
    setImportProgress(std::nullopt);
}

void ImporterState::beginBackgroundJob(ImportBackgroundJob job, std::uint64_t generation) {
    if (generation != m_importGeneration) return;
    setImporting(false);
    setImportPhase(ImportPhase::copyingBackground);
    setImportProgress(0.0);
    setHasCompleteVideo(false);
    setBackgroundJob(job);
}

void ImporterState::updateBackgroundProgress(std::uint64_t generation, double value) {
    if (generation != m_importGeneration) return;
    if (m_importPhase == ImportPhase::idle || m_importPhase == ImportPhase::ready) return;
    if (m_importPhase != ImportPhase::copyingBackground) setImportPhase(ImportPhase::copyingBackground);
    // Progress does not go backwards. With 0.5 shown, 0.49 is dropped, while 0.49995 passes within
    // the 0.0001 tolerance and is stored.
    if (m_importProgress && value + 0.0001 < *m_importProgress) return;
    // NaN counts as nothing done.
    setImportProgress(value > 0 ? std::min(value, 1.0) : 0.0);
}

void ImporterState::finishBackgroundJob(std::uint64_t generation, bool force) {
    // force skips the generation check, so the current state is finished whatever generation is
    // passed.
    if (!force && generation != m_importGeneration) return;
    assignAll(false, ImportPhase::ready, std::nullopt, true, ImportBackgroundJob::copying);
}

} // namespace norvelin
