#include "ui/FileDialogFormats.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace norvelin {

namespace {

class InterfaceFormatsProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kSizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            if (index.column() == kDateColumn) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// The dialog's width in average characters of its font: the places beside the list, a name of about
// forty characters, and a size, type and date in the longest of the interface's formats.
constexpr int kRoomForNamesInCharacters = 130;

// The room a top-level window has on the screen its parent shows on, less the parent's frame.
QSize roomOnScreen(const QFileDialog& dialog) {
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = parent ? parent->screen() : dialog.screen();
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize frame = parent && parent->isVisible() ? parent->frameGeometry().size() - parent->size() : QSize(0, 0);
    return screen->availableGeometry().size() - frame;
}

} // namespace

void showInInterfaceFormats(QFileDialog& dialog) {
    dialog.setProxyModel(new InterfaceFormatsProxy(&dialog));
    // Qt sizes the columns once for English texts ("mp3Folder", "10/29/81 02:02PM"); the interface's
    // wordings and formats are longer. The columns follow what they list, and the name takes the rest.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

void openWithRoomForNames(QFileDialog& dialog) {
    const QSize own = dialog.sizeHint();
    const int wide = QFontMetrics(dialog.font()).averageCharWidth() * kRoomForNamesInCharacters;
    dialog.resize(QSize(std::max(own.width(), wide), own.height()).boundedTo(roomOnScreen(dialog)));
}

} // namespace norvelin
