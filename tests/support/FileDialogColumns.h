#pragma once
// What a file dialog's detailed list shows cut: its size, type and date columns each as wide as their
// title and their widest text, and ending inside the list.
#include <QAbstractItemView>
#include <QFileDialog>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace norvelin::test {

// The file dialog's list, or null.
inline QTreeView* fileDialogList(QFileDialog& dialog) { return dialog.findChild<QTreeView*>(QStringLiteral("treeView")); }

// One line per column a person cannot read whole; empty when every one shows whole.
inline QStringList cutFileDialogColumns(QFileDialog& dialog) {
    QTreeView* list = fileDialogList(dialog);
    if (!list || !list->isVisible()) return {QStringLiteral("no list shown")};
    const QHeaderView* header = list->header();
    const int listWidth = list->viewport()->width();
    QStringList cut;
    for (int column : {1, 2, 3}) { // size, type, date modified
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
