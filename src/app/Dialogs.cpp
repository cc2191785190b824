/*
 * Implements the dialog interface with QFileDialog and QMessageBox, and matches file names against
 * name filters. The open dialog's subclass checks the file about to be accepted against the
 * selected filter; on a mismatch it warns and stays open. Save and open return a path only when
 * the dialog was accepted with a non-empty choice. alert returns the clicked button's position in
 * the request's list.
 */
#include "app/Dialogs.h"

#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/FileDialogFormats.h"
#include "ui/SaveFileDialog.h"
#include "ui/WholeNameFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace norvelin {

namespace {

// Qt's dialog accepts any existing file whose path is typed in full, whatever the filter says; and it
// reads quotes in the name field as a list of names, so a file named `Férias "2024".mp4`, typed or put
// there by a double-click, would be looked for as "2024".
class FilteredOpenDialog final : public WholeNameFileDialog {
public:
    using WholeNameFileDialog::WholeNameFileDialog;

    void accept() override {
        const QString whole = fileNamedWhole();
        // When the name field names a whole existing file, that single path is checked; otherwise
        // Qt's own selection is.
        const QStringList files = whole.isEmpty() ? selectedFiles() : QStringList{whole};
        // Only existing regular files are refused; directories and missing names go on to the
        // normal accept path.
        if (!files.isEmpty() && QFileInfo(files.constFirst()).isFile()
            && !matchesNameFilter(files.constFirst(), selectedNameFilter())) {
            const QString filter = selectedNameFilter();
            const qsizetype patterns = filter.indexOf(QLatin1Char('('));
            // The kind is the filter's text before its parenthesis, so "Vídeos (*.mp4 *.mkv)"
            // gives "Vídeos"; a filter without a label before the parenthesis uses the whole text.
            const QString kind = (patterns > 0 ? filter.left(patterns) : filter).trimmed();
            QMessageBox refusal(QMessageBox::Warning, AppInfo::displayName(),
                                localizedFormat(QStringLiteral("“%1$@” não é do tipo “%2$@”."),
                                                {QFileInfo(files.constFirst()).fileName(), kind}),
                                QMessageBox::Ok, this);
            refusal.setObjectName(QStringLiteral("refusedFileAlert"));
            refusal.setInformativeText(localized(QStringLiteral("Escolha um arquivo da lista.")));
            refusal.exec();
            // Returning without accepting keeps the dialog open.
            return;
        }
        if (!whole.isEmpty()) acceptWhole(whole);
        else acceptAsQtDoes();
    }

private:
    // The existing file that the name field's whole text names, when that text holds a quote.
    QString fileNamedWhole() const {
        const QString whole = pathNamedWhole(*this);
        return QFileInfo(whole).isFile() ? whole : QString();
    }
};

} // namespace

bool matchesNameFilter(const QString& path, const QString& nameFilter) {
    QString patterns = nameFilter;
    // lastIndexOf takes the last parenthesised group, so a label with its own parentheses still
    // works; without a valid pair, the whole text is read as patterns.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) patterns = nameFilter.mid(open + 1, close - open - 1);
    const QString name = QFileInfo(path).fileName();
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (list.isEmpty()) return true;
    for (const QString& pattern : list) {
        // Each pattern becomes an anchored regular expression with case ignored: "*.MKV" matches
        // "a.mkv".
        const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern),
                                      QRegularExpression::CaseInsensitiveOption);
        if (glob.match(name).hasMatch()) return true;
    }
    return false;
}

std::optional<QString> QtDialogs::chooseSaveFile(QWidget* parent, const SaveDialogRequest& request) {
    SaveFileDialog dialog(parent, request.title);
    showInInterfaceFormats(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (!request.suffix.isEmpty()) {
        dialog.setDefaultSuffix(request.suffix);
        // The filter lists only files with this suffix; the default suffix is added when the typed
        // name has none.
        dialog.setNameFilter(QStringLiteral("*.%1").arg(request.suffix));
    }
    dialog.selectFile(request.proposedName);
    openWithRoomForNames(dialog);
    // An accepted dialog with an empty chosen file counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenFile().isEmpty()) return std::nullopt;
    return dialog.chosenFile();
}

std::optional<QString> QtDialogs::chooseOpenFile(QWidget* parent, const OpenDialogRequest& request) {
    FilteredOpenDialog dialog(parent, request.title);
    showInInterfaceFormats(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    openWithRoomForNames(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenFile().isEmpty()) return std::nullopt;
    return dialog.chosenFile();
}

int QtDialogs::alert(QWidget* parent, const AlertRequest& request) {
    QMessageBox box(parent);
    // The question is the alert's text; the window only names the app, so the title is not said twice.
    box.setWindowTitle(AppInfo::displayName());
    box.setText(request.title);
    box.setInformativeText(request.message);
    QList<QAbstractButton*> buttons;
    if (request.buttons.isEmpty()) {
        buttons << box.addButton(QMessageBox::Ok);
    } else {
        for (const AlertButton& b : request.buttons) {
            // Destructive maps to DestructiveRole, cancel to RejectRole and any other role to
            // AcceptRole.
            const auto role = b.role == AlertButtonRole::destructive ? QMessageBox::DestructiveRole
                              : b.role == AlertButtonRole::cancel    ? QMessageBox::RejectRole
                                                                     : QMessageBox::AcceptRole;
            QPushButton* button = box.addButton(b.text, role);
            if (b.role == AlertButtonRole::destructive) {
                button->setObjectName(QStringLiteral("destructiveButton"));
                button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                     "border-radius: 6px; padding: 5px 14px; }"
                                                     "QPushButton:focus { border: 2px solid %2; }")
                                          .arg(AppTheme::danger().name(), AppTheme::accent().name()));
            }
            if (b.role == AlertButtonRole::cancel) {
                // The cancel button takes both Esc and the default press, so Enter never picks a
                // destructive choice; with several cancel buttons, the last one wins.
                box.setEscapeButton(button);
                box.setDefaultButton(button);
            }
            buttons << button;
        }
    }
    box.exec();
    // Gives -1 when no listed button was clicked; when the request has no buttons, 0 is the OK.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

} // namespace norvelin
