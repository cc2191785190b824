#pragma once
#include "features/export/ExportSavePanel.h"

class QFileDialog;

namespace norvelin {

// Qt's own file dialog (the platform dialogs take no note under their controls), free-standing and
// application-modal, opened without a nested event loop.
class QtExportSavePanel final : public ExportSavePanel {
public:
    void choose(QWidget* parent, const ExportSaveRequest& request,
                std::function<void(std::optional<QString>)> done) override;

    // The dialog as choose() shows it, not yet open; it deletes itself when closed.
    static QFileDialog* makeDialog(QWidget* parent, const ExportSaveRequest& request);
};

} // namespace norvelin
