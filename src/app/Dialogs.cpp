#include "app/Dialogs.h"

#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace norvelin {

std::optional<QString> QtDialogs::chooseSaveFile(QWidget* parent, const SaveDialogRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (!request.suffix.isEmpty()) {
        dialog.setDefaultSuffix(request.suffix);
        dialog.setNameFilter(QStringLiteral("*.%1").arg(request.suffix));
    }
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::chooseOpenFile(QWidget* parent, const OpenDialogRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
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
                box.setEscapeButton(button);
                box.setDefaultButton(button);
            }
            buttons << button;
        }
    }
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

} // namespace norvelin
