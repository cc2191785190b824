#pragma once
// What a file dialog's detailed list shows cut: its name, size, type and date columns each as wide as
// their title and their widest text (a name with its icon), and ending inside the list.
#include <QAbstractItemView>
#include <QFileDialog>
#include <QHeaderView>
#include <QList>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace norvelin::test {

// The file dialog's list, or null.
inline QTreeView* fileDialogList(QFileDialog& dialog) { return dialog.findChild<QTreeView*>(QStringLiteral("treeView")); }

// Whether the list shows a file of that name in its folder.
inline bool fileDialogLists(QFileDialog& dialog, const QString& name) {
    QTreeView* list = fileDialogList(dialog);
    if (!list || !list->model()) return false;
    const QModelIndex folder = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(folder); ++row)
        if (list->model()->index(row, 0, folder).data().toString() == name) return true;
    return false;
}

// The list's column widths: measured once they stay the same, the columns have taken their widths for
// what is listed.
inline QList<int> fileDialogColumnWidths(QFileDialog& dialog) {
    QList<int> widths;
    if (QTreeView* list = fileDialogList(dialog))
        for (int column = 0; column < list->header()->count(); ++column) widths << list->header()->sectionSize(column);
    return widths;
}

// One line per column a person cannot read whole; empty when every one shows whole.
inline QStringList cutFileDialogColumns(QFileDialog& dialog) {
    QTreeView* list = fileDialogList(dialog);
    if (!list || !list->isVisible()) return {QStringLiteral("no list shown")};
    const QHeaderView* header = list->header();
    const int listWidth = list->viewport()->width();
    QStringList cut;
    for (int column : {0, 1, 2, 3}) { // name, size, type, date modified
        const int needed = std::max(header->sectionSizeHint(column),
                                    static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column));
        const int width = header->sectionSize(column);
        const int end = header->sectionViewportPosition(column) + width;
        if (width < needed || end > listWidth)
            cut << QStringLiteral("column %1 (%2): %3 px for %4, ends at %5 of %6")
                       .arg(column)
                       .arg(list->model()->headerData(column, Qt::Horizontal).toString())
                       .arg(width)
                       .arg(needed)
                       .arg(end)
                       .arg(listWidth);
    }
    return cut;
}

} // namespace norvelin::test
