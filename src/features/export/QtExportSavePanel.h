#pragma once
#include "features/export/ExportSavePanel.h"

#include <QString>

class QFileDialog;

namespace norvelin {

// Qt's own file dialog (the platform dialogs take no note under their controls), free-standing and
// application-modal, opened without a nested event loop.
class QtExportSavePanel final : public ExportSavePanel {
public:
    void choose(QWidget* parent, const ExportSaveRequest& request,
                std::function<void(std::optional<QString>)> done) override;

    // The dialog as choose() shows it, not yet open; it deletes itself when closed.
    // A name typed without an extension gets filterExtension of the chosen filter.
    static QFileDialog* makeDialog(QWidget* parent, const ExportSaveRequest& request);
    // The proposed name's extension when the filter ("Filmes (*.mp4 *.mkv)") offers it, else the filter's first.
    static QString filterExtension(const QString& nameFilter, const QString& proposedName);
};

} // namespace norvelin
