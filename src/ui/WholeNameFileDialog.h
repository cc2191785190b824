#pragma once

#include <QFileDialog>

namespace norvelin {

// Qt's file dialog reads quotes in its name field as a list of names ("a" "b"), so a file named
// `Férias "2024".mp4` was looked for, or saved, as "2024". A name field that holds a quote names one
// file here, in the dialog's folder: this is that path (empty where the field holds no quote).
QString pathNamedWhole(const QFileDialog& dialog);

// A file dialog that can end with the name field's whole name, where Qt's own accept would take the
// quoted part of it.
class WholeNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The file the user confirmed.
    QString chosenFile() const;

protected:
    void acceptWhole(const QString& path);
    void acceptAsQtDoes();

private:
    QString m_wholeName;
};

} // namespace norvelin
