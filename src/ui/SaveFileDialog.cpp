/*
 * Accepts the name typed in a save dialog as a whole path, adds the default suffix where the name
 * has none, and asks before an existing file is replaced.
 */
#include "ui/SaveFileDialog.h"

#include <QFileInfo>
#include <QMessageBox>

namespace norvelin {

void SaveFileDialog::accept() {
    QString whole = pathNamedWhole(*this);
    // An empty name or a folder is left to the base dialog's own handling.
    if (whole.isEmpty() || QFileInfo(whole).isDir()) {
        acceptAsQtDoes();
        return;
    }
    // The suffix is added before the existence check, so "notes" with default suffix "txt" is both
    // checked and saved as "notes.txt".
    if (QFileInfo(whole).suffix().isEmpty() && !defaultSuffix().isEmpty())
        whole += QLatin1Char('.') + defaultSuffix();
    const QFileInfo file(whole);
    if (file.exists() && !testOption(DontConfirmOverwrite)) {
        // Qt's own question, in its own (translated) words.
        const auto answer = QMessageBox::warning(this, windowTitle(),
                                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                                     .arg(file.fileName()),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Any answer but Yes, including closing the box, keeps the dialog open.
        if (answer != QMessageBox::Yes) return;
    }
    acceptWhole(whole);
}

} // namespace norvelin
