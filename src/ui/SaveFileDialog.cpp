#include "ui/SaveFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace norvelin {

QString pathNamedWhole(const QFileDialog& dialog) {
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(QLatin1Char('"'))) return {};
    return QFileInfo(dialog.directory().filePath(edit->text())).absoluteFilePath();
}

QString SaveFileDialog::chosenFile() const {
    if (!m_wholeName.isEmpty()) return m_wholeName;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

void SaveFileDialog::accept() {
    QString whole = pathNamedWhole(*this);
    if (whole.isEmpty() || QFileInfo(whole).isDir()) {
        m_wholeName.clear();
        QFileDialog::accept();
        return;
    }
    if (QFileInfo(whole).suffix().isEmpty() && !defaultSuffix().isEmpty())
        whole += QLatin1Char('.') + defaultSuffix();
    const QFileInfo file(whole);
    if (file.exists() && !testOption(DontConfirmOverwrite)) {
        // Qt's own question, in its own (translated) words.
        const auto answer = QMessageBox::warning(this, windowTitle(),
                                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                                     .arg(file.fileName()),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    m_wholeName = whole;
    QDialog::accept(); // Qt's own accept would save under the quoted part
}

} // namespace norvelin
