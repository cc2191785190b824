/*
 * Stores the running export's flag, progress and label; each setter assigns and then emits its
 * signal, even when the value is unchanged.
 */
#include "features/export/ExporterState.h"

namespace norvelin {

ExporterState::ExporterState(QObject* parent) : QObject(parent) {}

ExporterState& ExporterState::shared() {
    static ExporterState* instance = new ExporterState; // kept for the life of the process
    return *instance;
}

void ExporterState::setIsExporting(bool value) {
    m_isExporting = value;
    emit isExportingChanged(value);
}

void ExporterState::setProgress(double value) {
    m_progress = value;
    emit progressChanged(value);
}

void ExporterState::setLabel(const QString& value) {
    m_label = value;
    emit labelChanged(value);
}

// Emits three signals in turn, so a listener may briefly see not exporting with the old progress.
void ExporterState::resetExport() {
    setIsExporting(false);
    setProgress(0);
    setLabel({});
}

} // namespace norvelin
