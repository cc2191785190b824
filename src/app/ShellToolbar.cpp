#include "app/ShellToolbar.h"

#include "app/ByteCountFormat.h"
#include "app/GlobalMenuState.h"
#include "app/RootActions.h"
#include "app/ShellBackend.h"
#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/Icons.h"
#include "ui/MenuButtonHover.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QMenu>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>

namespace norvelin {

namespace {
QWidget* spacer(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return widget;
}

QIcon symbol(const QString& name) { return Icons::icon(name, AppTheme::textPrimary(), QSize(16, 16)); }

// A toolbar button drawn the same way whatever it does: nothing behind it at rest, the hover fill under
// the pointer or while its menu is open, and the accent ring of the menu rows for keyboard focus. The
// pointer is looked up again when a menu closes, so no button stays lit after its menu.
class BarButton : public QToolButton {
public:
    explicit BarButton(QWidget* parent) : QToolButton(parent) { setAttribute(Qt::WA_Hover); }

    void setMenu(QMenu* menu) {
        QToolButton::setMenu(menu);
        recheckHoverWhenMenuCloses(this, menu, [this](bool under) { m_hovered = under; });
    }

    QSize sizeHint() const override {
        if (!icon().isNull()) return iconSize() + QSize(16, 15);
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 12};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override {
        m_hovered = true;
        update();
        QToolButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_hovered = false;
        update();
        QToolButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool open = isDown() || (menu() && menu()->isVisible());
        if (isEnabled() && (open || m_hovered)) {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p.fillPath(path, AppTheme::hoverFill().current());
        }
        if (hasFocus() && isEnabled()) {
            // On the light bar the accent alone is just under 3:1: a deeper shade of it.
            const QColor ring = AppTheme::appearance() == Appearance::light ? AppTheme::accent().darker(125) : AppTheme::accent();
            p.setPen(QPen(ring, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 6, 6);
        }
        if (!icon().isNull()) {
            const QSize size = iconSize();
            const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            icon().paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            return;
        }
        p.setFont(font());
        p.setPen(isEnabled() ? AppTheme::textPrimary() : AppTheme::textTertiary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_hovered = false;
};
} // namespace

ShellToolbar::ShellToolbar(ShellBackend& backend, RootActions& actions, GlobalMenuState& menu, QWidget* parent)
    : QToolBar(parent), m_backend(backend), m_actions(actions), m_menu(menu) {
    setObjectName(QStringLiteral("shellToolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The window itself is clear (its backdrop lies under the content only): the bar paints its own ground.
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    setPalette(ground);
    setAutoFillBackground(true);

    // Weighs as much as the buttons on the right, so the title sits at the window's centre.
    m_balance = new QWidget(this);
    m_balance->setObjectName(QStringLiteral("titleBalance"));
    addWidget(m_balance);
    addWidget(spacer(this));
    m_home = new BarButton(this);
    m_home->setObjectName(QStringLiteral("homeButton"));
    m_home->setText(AppInfo::displayName());
    m_home->setFont(AppTheme::bodyFont());
    m_home->setAutoRaise(true);
    m_home->setToolTip(localized(QStringLiteral("Ir para a tela inicial")));
    m_home->setAccessibleName(localized(QStringLiteral("Ir para a tela inicial")));
    connect(m_home, &QToolButton::clicked, &actions, &RootActions::goHome);
    addWidget(m_home);
    addWidget(spacer(this));

    m_replace = new BarButton(this);
    m_replace->setObjectName(QStringLiteral("replaceVideoButton"));
    m_replace->setIcon(symbol(QStringLiteral("square.and.arrow.down")));
    m_replace->setText(localized(QStringLiteral("Importar outro vídeo")));
    m_replace->setToolTip(localized(QStringLiteral("Importar outro vídeo")));
    m_replace->setAccessibleName(m_replace->text());
    m_replace->setAutoRaise(true);
    connect(m_replace, &QToolButton::clicked, &actions, &RootActions::replaceVideo);
    m_replaceSlot = addWidget(m_replace);

    auto* exportButton = new BarButton(this);
    m_export = exportButton;
    m_export->setObjectName(QStringLiteral("exportMenuButton"));
    m_export->setIcon(symbol(QStringLiteral("square.and.arrow.up")));
    m_export->setText(localized(QStringLiteral("Exportar")));
    m_export->setToolTip(localized(QStringLiteral("Exportar")));
    m_export->setAccessibleName(m_export->text());
    m_export->setAutoRaise(true);
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(m_export);
    m_exportVideo = exportMenu->addAction(symbol(QStringLiteral("film")), localized(QStringLiteral("Exportar vídeo…")));
    m_exportProject = exportMenu->addAction(symbol(QStringLiteral("doc.badge.arrow.up")),
                                            localized(QStringLiteral("Exportar projeto…")));
    m_exportProjectWithVideo = exportMenu->addAction(symbol(QStringLiteral("externaldrive.badge.plus")),
                                                     localized(QStringLiteral("Exportar projeto com vídeo…")));
    connect(m_exportVideo, &QAction::triggered, &actions, &RootActions::exportVideo);
    connect(m_exportProject, &QAction::triggered, &actions, &RootActions::exportProject);
    connect(m_exportProjectWithVideo, &QAction::triggered, &actions, &RootActions::exportProjectWithVideo);
    exportButton->setMenu(exportMenu);
    m_exportSlot = addWidget(m_export);

    auto* optionsButton = new BarButton(this);
    optionsButton->setObjectName(QStringLiteral("optionsMenuButton"));
    optionsButton->setIcon(symbol(QStringLiteral("ellipsis.circle")));
    optionsButton->setText(localized(QStringLiteral("Menu")));
    optionsButton->setToolTip(localized(QStringLiteral("Menu")));
    optionsButton->setAccessibleName(optionsButton->text());
    optionsButton->setAutoRaise(true);
    optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_options = new QMenu(optionsButton);
    m_leftToggle = m_options->addAction(symbol(QStringLiteral("sidebar.left")), QString());
    m_rightToggle = m_options->addAction(symbol(QStringLiteral("sidebar.right")), QString());
    m_options->addSeparator();
    m_storageSection = m_options->addSection(QString());
    m_clear = m_options->addAction(localized(QStringLiteral("Limpar armazenamento…")));
    optionsButton->setMenu(m_options);
    m_optionsButton = optionsButton;
    addWidget(optionsButton);

    connect(m_leftToggle, &QAction::triggered, this, [this] { m_menu.setIsOpenLeftBar(!m_menu.isOpenLeftBar()); });
    connect(m_rightToggle, &QAction::triggered, this, [this] { m_menu.setIsOpenRightBar(!m_menu.isOpenRightBar()); });
    connect(&menu, &GlobalMenuState::isOpenLeftBarChanged, this, &ShellToolbar::updateToggleTexts);
    connect(&menu, &GlobalMenuState::isOpenRightBarChanged, this, &ShellToolbar::updateToggleTexts);
    // Each time the menu opens the folder is measured again.
    connect(m_options, &QMenu::aboutToShow, this, [this] {
        refreshWorkspaceSize();
        sync();
    });
    connect(m_clear, &QAction::triggered, &actions, &RootActions::requestClearStorage);
    connect(&actions, &RootActions::storageChanged, this, &ShellToolbar::refreshWorkspaceSize);
    connect(&backend, &ShellBackend::changed, this, &ShellToolbar::sync);

    // The header is measured (in a bold face of its own) when the menu opens, not at start-up.
    m_storageSection->setText(localizedFormat(QStringLiteral("Pasta norvelin: %@"), {m_workspaceSizeLabel}));
    updateToggleTexts();
    sync();
}

bool ShellToolbar::showsVideoActions() const { return m_replaceSlot->isVisible() && m_exportSlot->isVisible(); }

void ShellToolbar::updateToggleTexts() {
    const GlobalMenuState& menu = m_menu;
    auto word = [](bool open) { return localized(open ? QStringLiteral("Esconder") : QStringLiteral("Mostrar")); };
    m_leftToggle->setText(localizedFormat(QStringLiteral("%@ menu esquerdo"), {word(menu.isOpenLeftBar())}));
    m_rightToggle->setText(localizedFormat(QStringLiteral("%@ menu direito"), {word(menu.isOpenRightBar())}));
}

void ShellToolbar::refreshWorkspaceSize() {
    const auto size = m_backend.storageSize();
    m_workspaceSizeLabel = formatByteCount(size ? *size : 0);
    m_storageSection->setText(localizedFormat(QStringLiteral("Pasta norvelin: %@"), {m_workspaceSizeLabel}));
    fitStorageHeader();
}

void ShellToolbar::fitStorageHeader() {
    // The menu sizes itself by its items, not by a section's header: a header longer than every item
    // would run past the frame.
    QFont header = m_options->font();
    header.setBold(true);
    const int margins = 2 * m_options->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, m_options) + 40;
    m_options->setMinimumWidth(QFontMetrics(header).horizontalAdvance(m_storageSection->text()) + margins);
}

void ShellToolbar::sync() {
    const ToolbarInputs in = m_actions.toolbarInputs();
    m_home->setEnabled(isHomeEnabled(in));
    m_replaceSlot->setVisible(in.hasVideo);
    m_exportSlot->setVisible(in.hasVideo);
    m_replace->setEnabled(isReplaceVideoEnabled(in));
    m_exportVideo->setEnabled(isExportVideoEnabled(in));
    m_clear->setEnabled(isClearStorageEnabled(in));
    balanceTitle();
}

void ShellToolbar::balanceTitle() {
    const int spacing = layout()->spacing();
    int right = m_optionsButton->sizeHint().width() + spacing;
    // The slots' visibility is what shows: their widgets are hidden or shown by the bar's next layout.
    if (m_replaceSlot->isVisible()) right += m_replace->sizeHint().width() + spacing;
    if (m_exportSlot->isVisible()) right += m_export->sizeHint().width() + spacing;
    m_balance->setFixedWidth(right);
}

void ShellToolbar::paintEvent(QPaintEvent* event) {
    // Fusion draws the bar's lines with a translucent pen, which Qt's raster engine blends a pixel at a
    // time, handing each 96 of them to its thread pool and waiting: a hundred round trips for the bar on
    // the first frame. The bar's ground is the same down every column, so a narrow strip of it is painted
    // and repeated across. Anything else (a scale other than 1, a ground that lets the window through,
    // the overflow popup opened) is painted as Qt paints it.
    const QColor ground = palette().color(backgroundRole());
    const auto* overflow = findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
    if (devicePixelRatio() != 1 || ground.alpha() != 255 || orientation() != Qt::Horizontal || isWindow() ||
        (overflow && overflow->isVisible())) {
        QToolBar::paintEvent(event);
        return;
    }
    constexpr int kStripWidth = 32;
    QStyleOptionToolBar option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, kStripWidth, height());
    QImage strip(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(ground);
    {
        QPainter painter(&strip);
        style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QBrush(strip));
}

} // namespace norvelin
