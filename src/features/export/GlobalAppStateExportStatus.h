#pragma once
#include "features/export/ExporterService.h"

#include <QObject>

namespace norvelin {

class GlobalAppState;

// The export's busy state and progress in the session store.
class GlobalAppStateExportStatus final : public QObject, public ExportSessionStatus {
    Q_OBJECT
public:
    explicit GlobalAppStateExportStatus(GlobalAppState& session, QObject* parent = nullptr)
        : QObject(parent), m_session(session) {}
    void beginExport() override;
    void setExportProgress(double fraction) override;
    // Clears the busy state only when it is the export's: a job that took the session since keeps it.
    void endExport() override;

private:
    GlobalAppState& m_session;
};

} // namespace norvelin
