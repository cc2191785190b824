#pragma once

#include <QFileDialog>

namespace norvelin {

// Qt's file dialog reads quotes in its name field as a list of names ("a" "b"), so a name such as
// `Férias "2024"-Norvelin.mp4` was saved as "2024.mp4" beside it. A name field that holds a quote names
// one file here, in the dialog's folder, with the default suffix where it has none; Qt asks before a
// file of that name is replaced, and so does this.
QString pathNamedWhole(const QFileDialog& dialog);

class SaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The file the user confirmed.
    QString chosenFile() const;

    void accept() override;

private:
    QString m_wholeName;
};

} // namespace norvelin
