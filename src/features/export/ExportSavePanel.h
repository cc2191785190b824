#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace norvelin {

// What the export asks of the save panel.
struct ExportSaveRequest {
    QString title;
    QString proposedName;    // file name with its extension
    QStringList nameFilters; // "Filmes (*.mp4 *.mov)", in order
    std::optional<QString> note; // shown under the panel's controls
};

// The export's save panel, behind an interface so tests script the answer. The panel runs without
// blocking the GUI thread and answers once: the chosen path, or nothing when the user did not confirm.
class ExportSavePanel {
public:
    virtual ~ExportSavePanel() = default;
    virtual void choose(QWidget* parent, const ExportSaveRequest& request,
                        std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace norvelin
