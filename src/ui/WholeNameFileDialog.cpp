/*
 * Reads a quoted name field as one path in the dialog's folder. The dialog can then close on
 * either that path or Qt's own selection, and chosenFile prefers the whole path.
 */
#include "ui/WholeNameFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>

namespace norvelin {

QString pathNamedWhole(const QFileDialog& dialog) {
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(QLatin1Char('"'))) return {};
    // QDir::filePath keeps a typed absolute path as it is and joins a bare name onto the folder.
    return QFileInfo(dialog.directory().filePath(edit->text())).absoluteFilePath();
}

QString WholeNameFileDialog::chosenFile() const {
    if (!m_wholeName.isEmpty()) return m_wholeName;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

void WholeNameFileDialog::acceptWhole(const QString& path) {
    m_wholeName = path;
    QDialog::accept(); // Qt's own accept would take the quoted part
}

void WholeNameFileDialog::acceptAsQtDoes() {
    // Clearing the whole name keeps an earlier whole-name accept from overriding selectedFiles().
    m_wholeName.clear();
    QFileDialog::accept();
}

} // namespace norvelin
