/*
 * Builds the About page on one glass surface, top to bottom: a check button carrying the version,
 * a version-only row, an installed-update note, a divider, two automatic-update switches and a
 * note for builds without an update feed. Whether the updater is configured is read once in the
 * constructor and fixes which of these rows are visible. refresh reads the updater and AboutState,
 * and reruns on the state's changed signal and the updater's busyChanged and installed signals.
 * The switches write back only through AboutState.
 */
#include "app/AboutView.h"

#include "app/AboutState.h"
#include "app/Updater.h"
#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelin {

namespace {
// Sets both WindowText and ButtonText so one helper colours a label or a button; the widget's
// other palette roles are kept.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// No pixmap is set here: the symbol name is stored as a property so the icon can be redrawn later
// in another colour, as refresh does for the downloads icon.
QLabel* iconLabel(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(16, 16);
    label->setProperty("symbol", symbol);
    return label;
}
} // namespace

AboutView::AboutView(AboutState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new GlassSurface(std::nullopt, BackgroundLayout::vertical, 12, this);
    outer->addWidget(surface);

    // Read only once: refresh never recomputes the visibility chosen below, so a later change in
    // configuration is not shown.
    const bool configured = m_state.updater().isConfigured();
    // Order matters: addVersionRow takes m_version out of the button that addCheckButton builds,
    // so the button must exist first.
    addCheckButton(*surface);
    addVersionRow(*surface, configured);
    addInstalledNote(*surface);
    QWidget* divider = addDivider(*surface);
    addSwitchRows(*surface);
    addSystemUpdatesNote(*surface, configured);
    // parentWidget() of each switch is its whole row from addSwitchRow, so icon, label and switch
    // hide together; the version row and the system note get the opposite visibility in their own
    // functions.
    for (QWidget* control : {static_cast<QWidget*>(m_check), m_automaticChecks->parentWidget(),
                             m_automaticDownloads->parentWidget(), divider})
        control->setVisible(configured);
    connectControls();
    // Runs once after the connections so the enabled states, switch values and installed note are
    // right before any signal arrives.
    refresh();
}

void AboutView::addCheckButton(GlassSurface& surface) {
    auto* check = new QPushButton(&surface);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    check->setFlat(true);
    check->setCursor(Qt::PointingHandCursor);
    check->setAccessibleName(localized(QStringLiteral("Verificar atualizações...")));
    // The fill colour is read once here, so it does not follow a later change of appearance.
    check->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-top-left-radius: 12px; "
                                        "border-top-right-radius: 12px; border-bottom-left-radius: 4px; "
                                        "border-bottom-right-radius: 4px; padding: 0; }")
                             .arg(AppTheme::rowFill().current().name(QColor::HexArgb)));
    auto* checkRow = new QHBoxLayout(check);
    checkRow->setContentsMargins(8, 8, 8, 8);
    auto* checkText = new QLabel(localized(QStringLiteral("Verificar atualizações...")), check);
    checkText->setFont(AppTheme::bodyFont());
    // Both labels let mouse events through, so a click anywhere on the row reaches the button
    // underneath.
    checkText->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(checkText, AppTheme::textPrimary());
    m_version = new QLabel(AppInfo::version(), check);
    QFont bold = AppTheme::bodyFont();
    bold.setBold(true);
    m_version->setFont(bold);
    m_version->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(m_version, AppTheme::textSecondary());
    checkRow->addWidget(checkText);
    checkRow->addStretch(1);
    checkRow->addWidget(m_version);
    check->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The flat button has zero padding; taking its minimum from the inner layout's hint keeps the
    // text and the version from being squeezed.
    check->setMinimumSize(checkRow->sizeHint());
    m_check = check;
    m_checkText = checkText;
    surface.contentLayout()->addWidget(check);
}

void AboutView::addVersionRow(GlassSurface& surface, bool configured) {
    // Without the check button the version gets a row of its own: the page always says which version runs.
    auto* versionRow = new QWidget(&surface);
    versionRow->setObjectName(QStringLiteral("versionRow"));
    auto* versionLine = new QHBoxLayout(versionRow);
    versionLine->setContentsMargins(4, 2, 4, 2);
    auto* appName = new QLabel(AppInfo::displayName(), versionRow);
    appName->setFont(AppTheme::bodyFont());
    setTextColor(appName, AppTheme::textPrimary());
    versionLine->addWidget(appName);
    versionLine->addStretch(1);
    if (!configured) {
        // Not configured means the button will be hidden, so the version label is moved out of its
        // layout and reparented into this row to stay on screen.
        m_check->layout()->removeWidget(m_version);
        m_version->setParent(versionRow);
        versionLine->addWidget(m_version);
    }
    versionRow->setVisible(!configured);
    surface.contentLayout()->addWidget(versionRow);
}

void AboutView::addInstalledNote(GlassSurface& surface) {
    // After an install this run keeps its version until the next start: the page says so.
    m_installedNote = new QLabel(&surface);
    m_installedNote->setObjectName(QStringLiteral("installedUpdateNote"));
    m_installedNote->setFont(AppTheme::bodyFont());
    m_installedNote->setWordWrap(true);
    m_installedNote->setContentsMargins(4, 2, 4, 2);
    setTextColor(m_installedNote, AppTheme::textSecondary());
    // Starts empty; refresh fills it and shows it only while an installed version awaits a
    // restart.
    surface.contentLayout()->addWidget(m_installedNote);
}

QWidget* AboutView::addDivider(GlassSurface& surface) {
    auto* divider = new QFrame(&surface);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::glassStroke().current().name(QColor::HexArgb)));
    surface.contentLayout()->addWidget(divider);
    return divider;
}

QCheckBox* AboutView::addSwitchRow(GlassSurface& surface, const QString& symbol, const QString& text, QLabel*& label,
                                   QLabel*& icon) {
    auto* row = new QWidget(&surface);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    icon = iconLabel(symbol, row);
    label = new QLabel(text, row);
    label->setFont(AppTheme::bodyFont());
    // The column has one width: a longer wording (Portuguese) wraps rather than being cut.
    label->setWordWrap(true);
    auto* toggle = new QCheckBox(row);
    // The visible wording is a separate label, so it is given to the switch as its accessible
    // name.
    toggle->setAccessibleName(text);
    line->addWidget(icon);
    line->addWidget(label, 1);
    line->addWidget(toggle);
    surface.contentLayout()->addWidget(row);
    return toggle;
}

void AboutView::addSwitchRows(GlassSurface& surface) {
    QLabel* checksLabel = nullptr;
    QLabel* checksIcon = nullptr;
    m_automaticChecks = addSwitchRow(surface, QStringLiteral("gear.badge"),
                                     localized(QStringLiteral("Verificar atualizações automaticamente")), checksLabel,
                                     checksIcon);
    // The checks row is coloured once because it is never disabled; the downloads row is left to
    // refresh, which recolours it as its enabled state changes.
    setTextColor(checksLabel, AppTheme::textPrimary());
    checksIcon->setPixmap(Icons::pixmap(QStringLiteral("gear.badge"), {16, 16}, AppTheme::textSecondary()));
    m_automaticDownloads = addSwitchRow(surface, QStringLiteral("gearshape.arrow.trianglehead.2.clockwise.rotate.90"),
                                        localized(QStringLiteral("Baixar e instalar automaticamente")), m_downloadsLabel,
                                        m_downloadsIcon);
}

void AboutView::addSystemUpdatesNote(GlassSurface& surface, bool configured) {
    // A build with no update feed can never check: say where updates come from instead of showing
    // controls that cannot work.
    m_systemUpdatesNote = new QLabel(localized(QStringLiteral("As atualizações chegam pelos pacotes do sistema.")), &surface);
    m_systemUpdatesNote->setObjectName(QStringLiteral("systemUpdatesNote"));
    m_systemUpdatesNote->setFont(AppTheme::bodyFont());
    m_systemUpdatesNote->setWordWrap(true);
    m_systemUpdatesNote->setContentsMargins(4, 2, 4, 2);
    setTextColor(m_systemUpdatesNote, AppTheme::textSecondary());
    surface.contentLayout()->addWidget(m_systemUpdatesNote);
    m_systemUpdatesNote->setVisible(!configured);
}

void AboutView::connectControls() {
    // The button asks the updater directly; the switches go through AboutState so its copy and the
    // checks-off-means-downloads-off rule stay in step.
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_state.updater().checkForUpdates(); });
    // clicked is used rather than toggled because setChecked in refresh emits only toggled, so
    // refreshing never writes back to the state.
    connect(m_automaticChecks, &QCheckBox::clicked, this, [this](bool on) { m_state.setAutomaticallyCheckUpdates(on); });
    connect(m_automaticDownloads, &QCheckBox::clicked, this,
            [this](bool on) { m_state.setAutomaticallyDownloadsUpdates(on); });
    connect(&m_state, &AboutState::changed, this, &AboutView::refresh);
    connect(&m_state.updater(), &Updater::busyChanged, this, &AboutView::refresh);
    connect(&m_state.updater(), &Updater::installed, this, &AboutView::refresh);
}

void AboutView::refresh() {
    const Updater& updater = m_state.updater();
    // The text sits on its own label, which disabling the button does not grey, so its colour is
    // set to match by hand.
    m_check->setEnabled(updater.canCheckForUpdates());
    setTextColor(m_checkText, m_check->isEnabled() ? AppTheme::textPrimary() : AppTheme::textTertiary());
    const QString installed = updater.installedVersionAwaitingRestart();
    // For a non-empty version V the note has two lines, the localized title and the restart
    // sentence with %@ replaced by V; an empty version clears and hides it.
    m_installedNote->setText(installed.isEmpty() ? QString()
                                                 : localized(QStringLiteral("Atualização instalada")) + QLatin1Char('\n')
                                                       + localizedFormat(QStringLiteral("Reinicie o app para usar a versão %@."), {installed}));
    m_installedNote->setVisible(!installed.isEmpty());
    m_automaticChecks->setChecked(m_state.automaticallyCheckUpdates());
    m_automaticDownloads->setChecked(m_state.automaticallyDownloadsUpdates());
    const bool allowed = updater.allowsAutomaticUpdates();
    m_automaticDownloads->setEnabled(allowed);
    const QColor text = allowed ? AppTheme::textPrimary() : AppTheme::textTertiary();
    const QColor icon = allowed ? AppTheme::textSecondary() : AppTheme::textTertiary();
    setTextColor(m_downloadsLabel, text);
    // The icon is redrawn from the stored symbol property because a pixmap cannot be recoloured in
    // place.
    m_downloadsIcon->setPixmap(
        Icons::pixmap(m_downloadsIcon->property("symbol").toString(), {16, 16}, icon));
}

} // namespace norvelin
