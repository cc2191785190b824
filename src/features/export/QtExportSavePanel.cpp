#include "features/export/QtExportSavePanel.h"

#include "foundation/Theme.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace norvelin {

QFileDialog* QtExportSavePanel::makeDialog(QWidget* parent, const ExportSaveRequest& request) {
    auto* dialog = new QFileDialog(parent, request.title, QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setNameFilters(request.nameFilters);
    dialog->selectFile(request.proposedName);
    if (request.note) {
        auto* note = new QLabel(*request.note, dialog);
        note->setObjectName(QStringLiteral("exportNote"));
        note->setWordWrap(true);
        note->setFont(AppTheme::captionFont());
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note->setFixedWidth(440);
        note->setMinimumHeight(42);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return dialog;
}

void QtExportSavePanel::choose(QWidget* parent, const ExportSaveRequest& request,
                               std::function<void(std::optional<QString>)> done) {
    QFileDialog* dialog = makeDialog(parent, request);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty() || files.front().isEmpty()) done(std::nullopt);
        else done(files.front());
    });
    dialog->open();
}

} // namespace norvelin
