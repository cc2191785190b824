/*
 * Shows Qt's non-native save dialog for an export and reports the chosen path through a callback.
 * makeDialog builds the self-deleting, application-modal dialog with the request's filters,
 * proposed name and optional note; choose connects its finished signal to the callback and opens
 * it without blocking. On accept, the dialog subclass sets the default suffix from the selected
 * filter through filterExtension, so a bare typed name gains an extension.
 */
#include "features/export/QtExportSavePanel.h"

#include "foundation/Theme.h"
#include "ui/FileDialogFormats.h"
#include "ui/SaveFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

namespace norvelin {

namespace {

// A name typed without an extension gets the chosen filter's, as save dialogs do, before the dialog
// asks whether to replace a file of that name.
class ExportFileDialog final : public SaveFileDialog {
public:
    ExportFileDialog(QWidget* parent, const QString& title, const QString& proposedName)
        : SaveFileDialog(parent, title, QDir::homePath()), m_proposedName(proposedName) {}

    // Set on each accept because the selected filter can change while the dialog is open.
    void accept() override {
        setDefaultSuffix(QtExportSavePanel::filterExtension(selectedNameFilter(), m_proposedName));
        SaveFileDialog::accept();
    }

private:
    QString m_proposedName;
};

} // namespace

// For "Filmes (*.mp4 *.mkv)" and "clip.mkv" the extensions are [mp4, mkv]; mkv is offered, so it
// is kept; for "clip.avi" the first, mp4, is returned; a filter with no globs returns the proposed
// suffix, possibly empty.
QString QtExportSavePanel::filterExtension(const QString& nameFilter, const QString& proposedName) {
    static const QRegularExpression glob(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList extensions;
    for (auto it = glob.globalMatch(nameFilter); it.hasNext();) extensions << it.next().captured(1);
    const QString proposed = QFileInfo(proposedName).suffix();
    if (!proposed.isEmpty() && extensions.contains(proposed, Qt::CaseInsensitive)) return proposed;
    return extensions.isEmpty() ? proposed : extensions.constFirst();
}

QFileDialog* QtExportSavePanel::makeDialog(QWidget* parent, const ExportSaveRequest& request) {
    QFileDialog* dialog = new ExportFileDialog(parent, request.title, request.proposedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    showInInterfaceFormats(*dialog);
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
        // The note becomes a full-width row under the dialog's grid; with a layout that is not a
        // grid it is not placed.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    openWithRoomForNames(*dialog);
    return dialog;
}

void QtExportSavePanel::choose(QWidget* parent, const ExportSaveRequest& request,
                               std::function<void(std::optional<QString>)> done) {
    QFileDialog* dialog = makeDialog(parent, request);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QString file = static_cast<SaveFileDialog*>(dialog)->chosenFile();
        // A rejected dialog and an empty choice both report nullopt.
        if (result != QDialog::Accepted || file.isEmpty()) done(std::nullopt);
        else done(file);
    });
    dialog->open();
}

} // namespace norvelin
