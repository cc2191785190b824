#pragma once
#include "app/GlobalMenuState.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;

namespace norvelin {

class AboutState;
class GeneralState;
class GlassSidebar;
class ShellBackend;

// One row of the menu list: an icon tile and a label, highlighted under the pointer.
class MenuRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuRow(const MenuItemType& item, QWidget* parent = nullptr);
    const MenuItemType& item() const { return m_item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MenuItemType m_item;
    bool m_hovered = false;
};

// The header of a page: a back button and the page's title, which also goes back when clicked.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, QWidget* parent = nullptr);
    QAbstractButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }

signals:
    void back();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* m_back;
    QLabel* m_title;
};

// The window's three columns around the screen content: the menu list or the open page on the left,
// the content in the middle, the caption style inspector on the right while the subtitle editor is open.
class MenuView : public QWidget {
    Q_OBJECT
public:
    MenuView(ShellBackend& backend, GlobalMenuState& menu, GeneralState& general, AboutState& about, QWidget* content,
             QWidget* parent = nullptr);

    bool isMenuItemDisabled(MenuItemName name) const;
    void toggleMenuItem(MenuGroupName group, const MenuItemType& item);
    void closePage();

    // For inspection: the columns and what they show now.
    QWidget* leftColumn() const;
    QWidget* rightColumn() const;
    QWidget* currentPage() const { return m_page; }
    PageHeader* pageHeader() const { return m_header; }
    QList<MenuRow*> rows() const;

signals:
    // The left column shows another page or the menu list.
    void pageChanged();

private:
    void rebuildLeft();
    void rebuildRight();
    void refreshRows();
    QWidget* buildMenuList();
    QWidget* buildPage(const MenuSelection& selection);

    ShellBackend& m_backend;
    GlobalMenuState& m_menu;
    GeneralState& m_general;
    AboutState& m_about;
    QHBoxLayout* m_columns;
    QPointer<GlassSidebar> m_left;
    QPointer<GlassSidebar> m_right;
    QPointer<QWidget> m_leftContent;
    QPointer<QWidget> m_page;
    QPointer<PageHeader> m_header;
    QString m_shownLeftKey = QStringLiteral("-");
    QString m_shownRightKey = QStringLiteral("-");
};

} // namespace norvelin
