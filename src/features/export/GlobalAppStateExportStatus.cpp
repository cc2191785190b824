/*
 * Maps the export's begin, progress and end onto the session store's loading action and export
 * progress; ending sets the progress to none rather than zero.
 */
#include "features/export/GlobalAppStateExportStatus.h"

#include "state/GlobalAppState.h"

namespace norvelin {

void GlobalAppStateExportStatus::beginExport() {
    m_session.setResourceLoading(GlobalAppStateAction::Exporting);
    m_session.setExportProgress(0.0);
}

void GlobalAppStateExportStatus::setExportProgress(double fraction) { m_session.setExportProgress(fraction); }

void GlobalAppStateExportStatus::endExport() {
    if (m_session.resourceLoading() == GlobalAppStateAction::Exporting) m_session.setResourceLoading(std::nullopt);
    m_session.setExportProgress(std::nullopt);
}

} // namespace norvelin
