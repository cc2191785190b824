/*
 * Builds the window's three columns: a left glass sidebar showing either the grouped menu list or
 * the selected page under a back header, the given content in the middle, and a right sidebar
 * holding the templates panel. MenuView rebuilds the columns when GlobalMenuState or the backend
 * signals a change. Each column compares a key string with the one it last built and keeps its
 * widgets when they match. MenuRow clicks and PageHeader's back signal write to the menu state
 * through toggleMenuItem and closePage, and the state's signals then drive the rebuild. Row
 * enablement is refreshed on each backend change, because the Audio and Subtitle rows depend on an
 * open video and on the backend providing their place.
 */
#include "app/MenuView.h"

#include "app/AboutView.h"
#include "app/GeneralView.h"
#include "app/ShellBackend.h"
#include "foundation/AppInfo.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvelin {

namespace {
// Content width of each sidebar; the columns add GlassSidebar's padding on both sides, and the
// right one also adds room for a scroll bar.
constexpr int kColumnWidth = 300;

// Only Audio maps to audioPage; any other name gives subtitlesPage, so callers pass only Audio or
// Subtitle.
ShellPlace placeOf(MenuItemName name) {
    return name == MenuItemName::Audio ? ShellPlace::audioPage : ShellPlace::subtitlesPage;
}
} // namespace

MenuRow::MenuRow(const MenuItemType& item, QWidget* parent) : QAbstractButton(parent), m_item(item) {
    setText(localizedTitle(item.name));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(AppTheme::bodyFont());
}

// The height is the 28-pixel icon tile plus 8 pixels above and below it; the width only matters as
// a minimum, since the row expands horizontally.
QSize MenuRow::sizeHint() const { return {200, 28 + 16}; }

void MenuRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints the hover fill first, then the focus ring over it, then the tile and the label; a
// disabled row shows neither hover nor focus and draws its text in the secondary colour.
void MenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_hovered && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(bounds, 8, 8);
        painter.fillPath(path, AppTheme::hoverFill().current());
    }
    if (hasFocus() && isEnabled()) {
        // Keyboard focus shows as the accent ring the buttons draw.
        QColor ring = AppTheme::accent();
        ring.setAlphaF(0.8f);
        QPainterPath path;
        path.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(QPen(ring, 2.0));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
    }
    // The tile is vertically centred: in the 44-pixel row from sizeHint, its top is (44 - 28) / 2
    // = 8.
    const QRectF tile(8, (bounds.height() - 28) / 2, 28, 28);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    painter.fillPath(tilePath, m_item.backgroundIconColor);
    // A 7-pixel inset on each side leaves a 14 by 14 glyph inside the 28-pixel tile.
    const QRectF glyph = tile.adjusted(7, 7, -7, -7);
    Icons::paint(painter, glyph, m_item.icon, Qt::white);
    painter.setFont(font());
    painter.setPen(isEnabled() ? AppTheme::textPrimary() : AppTheme::textSecondary());
    // The text starts 12 pixels after the tile (8 + 28 + 12 = 48), and subtracting tile.right() +
    // 20 from the width leaves an 8-pixel right margin.
    painter.drawText(QRectF(tile.right() + 12, 0, bounds.width() - tile.right() - 20, bounds.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

PageHeader::PageHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 0, 8);
    row->setSpacing(0);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAutoRaise(true);
    back->setFixedSize(28, 28);
    back->setIcon(Icons::icon(QStringLiteral("chevron.left"), AppTheme::textPrimary(), QSize(12, 12)));
    // Falls back to a text chevron when no icon could be produced for the name.
    if (back->icon().isNull()) back->setText(QStringLiteral("‹"));
    back->setAccessibleName(localized(QStringLiteral("Voltar")));
    back->setCursor(Qt::PointingHandCursor);
    m_back = back;
    m_title = new QLabel(title, this);
    m_title->setFont(AppTheme::bodyFont());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_title->setPalette(palette);
    m_title->setCursor(Qt::PointingHandCursor);
    // The filter on the title makes a click on the label act like the back button.
    m_title->installEventFilter(this);
    row->addWidget(back);
    row->addSpacing(8);
    row->addWidget(m_title, 1);
    column->addLayout(row);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain HLine frame draws its line in the style sheet's color, here the glass stroke as it
    // is when the header is built.
    divider->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::glassStroke().current().name(QColor::HexArgb)));
    column->addWidget(divider);
    connect(back, &QAbstractButton::clicked, this, &PageHeader::back);
}

// Only a left-button release on the title goes back; returning true consumes it so the label does
// not handle it as well.
bool PageHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit back();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

MenuView::MenuView(ShellBackend& backend, GlobalMenuState& menu, GeneralState& general, AboutState& about, QWidget* content,
                   QWidget* parent)
    : QWidget(parent), m_backend(backend), m_menu(menu), m_general(general), m_about(about) {
    m_columns = new QHBoxLayout(this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(0);
    m_left = new GlassSidebar(kColumnWidth, nullptr, this);
    m_left->setObjectName(QStringLiteral("leftColumn"));
    // One width for every page, so the centre never shifts when a page opens.
    m_left->setFixedWidth(kColumnWidth + 2 * GlassSidebar::kPadding);
    m_right = new GlassSidebar(kColumnWidth, nullptr, this);
    m_right->setObjectName(QStringLiteral("rightColumn"));
    // Room for the inspector and the scroll bar it may need in a short window.
    m_right->setFixedWidth(kColumnWidth + 2 * GlassSidebar::kPadding + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The view takes the content as its child, and stretch factor 1 gives it all the width the
    // fixed-width sidebars leave.
    content->setParent(this);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_columns->addWidget(m_left);
    m_columns->addWidget(content, 1);
    m_columns->addWidget(m_right);

    // A new selection can change both columns, while each open flag affects only its own column.
    connect(&menu, &GlobalMenuState::selectedMenuItemChanged, this, [this] {
        rebuildLeft();
        rebuildRight();
    });
    connect(&menu, &GlobalMenuState::isOpenLeftBarChanged, this, &MenuView::rebuildLeft);
    connect(&menu, &GlobalMenuState::isOpenRightBarChanged, this, &MenuView::rebuildRight);
    // A backend change can enable or disable rows and add or remove the inspector, since both
    // depend on an open video.
    connect(&backend, &ShellBackend::changed, this, [this] {
        refreshRows();
        rebuildRight();
    });
    rebuildLeft();
    rebuildRight();
}

// Visibility is checked relative to this view, so the column is returned even before the view is
// shown; null when it is hidden or deleted.
QWidget* MenuView::leftColumn() const { return m_left && m_left->isVisibleTo(const_cast<MenuView*>(this)) ? m_left.data() : nullptr; }

QWidget* MenuView::rightColumn() const {
    return m_right && m_right->isVisibleTo(const_cast<MenuView*>(this)) ? m_right.data() : nullptr;
}

QList<MenuRow*> MenuView::rows() const {
    // Searches recursively under the current left content; gives an empty list while the left
    // column is hidden, because its content is then null.
    return m_leftContent ? m_leftContent->findChildren<MenuRow*>() : QList<MenuRow*>();
}

// General and About are never disabled; Audio and Subtitle need both an open video and the backend
// offering their place.
bool MenuView::isMenuItemDisabled(MenuItemName name) const {
    if (name != MenuItemName::Audio && name != MenuItemName::Subtitle) return false;
    // These pages belong to workflows that are built separately: without them the rows stay off.
    return !m_backend.hasOpenVideo() || !m_backend.providesPlace(placeOf(name));
}

// Clicking the selected row again clears the selection: with Subtitle selected, clicking Subtitle
// gives nullopt, while clicking General selects General.
void MenuView::toggleMenuItem(MenuGroupName group, const MenuItemType& item) {
    GlobalMenuState& menu = m_menu;
    const auto& selected = menu.selectedMenuItem();
    const bool same = selected && selected->group == group && selected->item.name == item.name;
    menu.setSelectedMenuItem(same ? std::nullopt : std::optional<MenuSelection>(MenuSelection{group, item}));
}

void MenuView::closePage() { m_menu.setSelectedMenuItem(std::nullopt); }

void MenuView::refreshRows() {
    for (MenuRow* row : rows()) row->setEnabled(!isMenuItemDisabled(row->item().name));
}

QWidget* MenuView::buildMenuList() {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // Resources gets a localized title and AppName the display name; any other group gets no label
    // and no top margin.
    for (const MenuGroupType& group : GlobalMenuState::menuGroups()) {
        QString title;
        if (group.name == MenuGroupName::Resources) title = localized(QStringLiteral("menu.group.resources"));
        else if (group.name == MenuGroupName::AppName) title = AppInfo::displayName();
        auto* box = new QWidget(list);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setSpacing(0);
        boxLayout->setContentsMargins(4, title.isEmpty() ? 0 : 4, 4, 0);
        if (!title.isEmpty()) {
            auto* label = new QLabel(title, box);
            label->setFont(AppTheme::bodyFont());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, AppTheme::textSecondary());
            label->setPalette(palette);
            label->setContentsMargins(0, 0, 0, 4);
            boxLayout->addWidget(label);
        }
        QList<MenuItemType> items = group.items;
        // Stable sorting by position keeps the order from menuGroups for items with equal
        // positions.
        std::stable_sort(items.begin(), items.end(),
                         [](const MenuItemType& a, const MenuItemType& b) { return a.position < b.position; });
        for (const MenuItemType& item : items) {
            auto* row = new MenuRow(item, box);
            row->setObjectName(QStringLiteral("menuRow") + rawValue(item.name));
            row->setEnabled(!isMenuItemDisabled(item.name));
            const MenuGroupName groupName = group.name;
            // The group name and item are captured by value, so each row's click still carries
            // them after this loop's list is gone.
            connect(row, &QAbstractButton::clicked, this, [this, groupName, item] { toggleMenuItem(groupName, item); });
            boxLayout->addWidget(row);
        }
        column->addWidget(box);
    }
    return list;
}

QWidget* MenuView::buildPage(const MenuSelection& selection) {
    QWidget* view = nullptr;
    switch (selection.item.name) {
    case MenuItemName::General: view = new GeneralView(m_general); break;
    case MenuItemName::About: view = new AboutView(m_about); break;
    case MenuItemName::Audio:
    case MenuItemName::Subtitle: view = m_backend.createPlace(placeOf(selection.item.name), nullptr); break;
    }
    // With no view, for instance when the backend creates no place, rebuildLeft falls back to the
    // menu list.
    if (!view) return nullptr;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new PageHeader(localizedTitle(selection.item.name), page);
    connect(m_header, &PageHeader::back, this, &MenuView::closePage);
    column->addWidget(m_header);
    view->setParent(page);
    column->addWidget(view, 1);
    // The wrapper takes the view's size policy so that rebuildLeft's vertical-expand check sees
    // what the view asks for.
    page->setSizePolicy(view->sizePolicy());
    // currentPage reports the inner view, not the wrapper with its header.
    m_page = view;
    return page;
}

void MenuView::rebuildLeft() {
    const GlobalMenuState& menu = m_menu;
    // A closed bar always maps to "-hidden", so closing and reopening it rebuilds; the initial "-"
    // matches neither that nor a page key.
    const QString key = menu.isOpenLeftBar() ? pageKey(menu.selectedMenuItem()) : QStringLiteral("-hidden");
    // Because m_leftContent is a QPointer, content deleted elsewhere forces a rebuild even with an
    // unchanged key.
    if (key == m_shownLeftKey && m_leftContent) return;
    m_shownLeftKey = key;
    // No longer the page before it hides: the focus it held goes to the screen, not to a page going away.
    m_page = nullptr;
    m_header = nullptr;
    if (m_leftContent) {
        // Out of the column at once: until it is deleted it would still take its share of the height.
        m_leftContent->hide();
        m_leftContent->deleteLater();
    }
    m_leftContent = nullptr;
    m_left->setVisible(menu.isOpenLeftBar());
    // Returning here leaves m_leftContent null, so rows() is empty and the next opening rebuilds
    // the content.
    if (!menu.isOpenLeftBar()) { // a hidden page ends with its state
        emit pageChanged();
        return;
    }
    QWidget* content = nullptr;
    if (menu.selectedMenuItem()) content = buildPage(*menu.selectedMenuItem());
    if (!content) content = buildMenuList();
    m_leftContent = content;
    // A page that asks for height (its size policy expands vertically) gets the whole column.
    const bool fills = content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag;
    m_left->contentLayout()->addWidget(content, fills ? 1 : 0);
    // The stretch goes in even with factor 0, so the cleanup below always finds one at the end and
    // keeps it.
    m_left->contentLayout()->addStretch(fills ? 0 : 1);
    // Only one stretch: take away earlier ones left by previous contents.
    for (int i = m_left->contentLayout()->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_left->contentLayout()->itemAt(i);
        if (item->spacerItem() && i != m_left->contentLayout()->count() - 1) delete m_left->contentLayout()->takeAt(i);
    }
    emit pageChanged();
}

void MenuView::rebuildRight() {
    const GlobalMenuState& menu = m_menu;
    // shown is empty whenever no inspector is wanted, so repeated hidden states skip the rebuild,
    // and the initial "-" forces the first one.
    const QString key = pageKey(menu.selectedMenuItem());
    const bool wanted = menu.isOpenRightBar() && isPage(menu.selectedMenuItem(), MenuGroupName::Resources, MenuItemName::Subtitle)
                        && m_backend.hasOpenVideo();
    const QString shown = wanted ? key : QString();
    // With an unchanged key the existing inspector stays, even after a backend change.
    if (shown == m_shownRightKey) return;
    m_shownRightKey = shown;
    // Empties the whole column, deleting any old scroller and its inspector once control returns
    // to the event loop.
    while (QLayoutItem* item = m_right->contentLayout()->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    QWidget* inspector = wanted ? m_backend.createPlace(ShellPlace::templatesPanel, nullptr) : nullptr;
    if (inspector) {
        // The inspector is taller than a small window: it scrolls inside its column instead of
        // growing the window past the screen.
        auto* scroller = new QScrollArea(m_right);
        scroller->setObjectName(QStringLiteral("rightColumnScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        // A resizable widget makes the inspector follow the viewport width, so with the horizontal
        // bar off it scrolls only vertically.
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Transparent viewport, scroller and inspector let the glass sidebar show through behind
        // them.
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        inspector->setAutoFillBackground(false);
        scroller->setWidget(inspector);
        m_right->contentLayout()->addWidget(scroller, 1);
    }
    // The column is hidden whenever no inspector exists, whether not wanted or not created by the
    // backend.
    m_right->setVisible(inspector != nullptr);
}

} // namespace norvelin
