/*
 * Shows an open-project model as a modal, fixed-width dialog. The constructor builds the project
 * row, the hint and video row for a project without video, the bundle note, the error line and the
 * buttons, and wires each button to a model action. Every model change calls sync, which rewrites
 * the file names, shows only the sections that fit the current choice, sets whether Open is
 * enabled and resizes the dialog to what is visible.
 */
#include "features/import/OpenProjectSheet.h"

#include "features/import/FilledRow.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/Icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace norvelin {

namespace {

QLabel* wrapping(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

void setNameText(QLabel* label, const std::optional<QString>& path, const QString& placeholder) {
    // With a path the label shows its file name in the primary colour and the full path as
    // tooltip; without one it shows the placeholder in the secondary colour and no tooltip.
    const QString text = path ? QFileInfo(*path).fileName() : placeholder;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, path ? AppTheme::textPrimary() : AppTheme::textSecondary());
    label->setPalette(palette);
    label->setToolTip(path ? *path : QString());
    // One line, shortened in the middle.
    const int width = std::max(label->width(), 180);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    label->setProperty("fullText", text);
}

} // namespace

OpenProjectSheet::OpenProjectSheet(Dialogs& dialogs, std::function<void()> onCancel,
                                   std::function<void(const OpenProjectSelection&)> onOpen, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("openProjectSheet"));
    setWindowTitle(localized(QStringLiteral("Abrir projeto")));
    setModal(true);
    setFixedWidth(420);
    // The model is a QObject child of the sheet and goes with it. It is given the sheet as the
    // window that its file choosers and alerts belong to.
    m_model = new OpenProjectSheetModel(dialogs, std::move(onCancel), std::move(onOpen), this);
    m_model->setWindow(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new GlassBackgroundModifier(12, this);
    outer->addWidget(glass);
    auto* stack = new QVBoxLayout(glass);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);

    stack->addWidget(themedLabel(localized(QStringLiteral("Abrir projeto")), AppTheme::titleFont(), AppTheme::textPrimary()));
    stack->addWidget(wrapping(themedLabel(localized(QStringLiteral("Escolha um arquivo .norvelin ou .norvelinbundle.")),
                                          AppTheme::bodyFont(), AppTheme::textSecondary())));

    auto* projectSection = new QVBoxLayout;
    projectSection->setSpacing(4);
    projectSection->addWidget(themedLabel(localized(QStringLiteral("Arquivo do projeto")), AppTheme::captionFont(),
                                          AppTheme::textSecondary()));
    // fileRow creates the name label and assigns it through the reference, so m_projectName is
    // only valid, and named, after this call.
    projectSection->addWidget(fileRow(QStringLiteral("doc.badge.gearshape"), m_projectName, [this] { m_model->chooseProjectFile(); }));
    m_projectName->setObjectName(QStringLiteral("projectName"));
    stack->addLayout(projectSection);

    // The hint text is set by sync, because it names the chosen project.
    m_hint = wrapping(themedLabel({}, AppTheme::captionFont(), AppTheme::textSecondary()));
    m_hint->setObjectName(QStringLiteral("videoHint"));
    stack->addWidget(m_hint);
    m_videoSection = new QWidget;
    auto* videoSection = new QVBoxLayout(m_videoSection);
    videoSection->setContentsMargins(0, 0, 0, 0);
    videoSection->setSpacing(4);
    videoSection->addWidget(themedLabel(localized(QStringLiteral("Vídeo")), AppTheme::captionFont(), AppTheme::textSecondary()));
    videoSection->addWidget(fileRow(QStringLiteral("film"), m_videoName, [this] { m_model->chooseVideoFile(); }));
    m_videoName->setObjectName(QStringLiteral("videoName"));
    stack->addWidget(m_videoSection);

    m_bundleNote = wrapping(themedLabel(localized(QStringLiteral("Este pacote inclui o vídeo. A importação começará ao abrir.")),
                                        AppTheme::captionFont(), AppTheme::textSecondary()));
    m_bundleNote->setObjectName(QStringLiteral("bundleNote"));
    stack->addWidget(m_bundleNote);
    m_error = wrapping(themedLabel({}, AppTheme::captionFont(), AppTheme::danger()));
    m_error->setObjectName(QStringLiteral("loadError"));
    stack->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new AppButton(localized(QStringLiteral("Cancelar")), std::nullopt, AppButtonVariant::secondary,
                                 AppButtonSize::compact, false, false, [this] { m_model->cancel(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    m_open = new AppButton(localized(QStringLiteral("Abrir")), QStringLiteral("arrow.up.right.square"),
                           AppButtonVariant::primary, AppButtonSize::compact, false, true,
                           [this] { m_model->openSelectedProject(); });
    m_open->setObjectName(QStringLiteral("openButton"));
    buttons->addWidget(m_open);
    stack->addLayout(buttons);

    connect(m_model, &OpenProjectSheetModel::changed, this, &OpenProjectSheet::sync);
    // The first sync puts the sheet into the no-project state: placeholder name, no hint, no video
    // row, no note, no error and Open disabled.
    sync();
}

// Builds one row with an icon, a name label and a choose button bound to the given action; the
// name label is handed back through the reference.
QWidget* OpenProjectSheet::fileRow(const QString& symbol, QLabel*& name, std::function<void()> action) {
    auto* row = new FilledRow(8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(symbol, QSize(16, 16), AppTheme::accent(), devicePixelRatioF()));
    layout->addWidget(icon);
    name = themedLabel({}, AppTheme::bodyFont(), AppTheme::textSecondary());
    name->setMinimumWidth(120);
    // An ignored horizontal policy keeps a long file name from widening the 420 px dialog;
    // setNameText shortens the text instead.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    layout->addWidget(new AppButton(localized(QStringLiteral("Escolher…")), std::nullopt, AppButtonVariant::secondary,
                                    AppButtonSize::compact, false, false, std::move(action)));
    return row;
}

void OpenProjectSheet::sync() {
    const auto& project = m_model->projectPath();
    // A project without the bundle suffix needs a video chosen alongside it. Such a project shows
    // the hint and video row; a bundle shows only the note; with no project, neither appears.
    const bool configChosen = project && !m_model->isBundle();
    setNameText(m_projectName, project, localized(QStringLiteral("Nenhum arquivo selecionado")));
    setNameText(m_videoName, m_model->videoPath(), localized(QStringLiteral("Nenhum vídeo selecionado")));
    m_hint->setVisible(configChosen);
    if (configChosen)
        m_hint->setText(localizedFormat(
            QStringLiteral("Projeto \"%@\" não inclui vídeo. Escolha o arquivo de vídeo correspondente."),
            {QFileInfo(*project).completeBaseName()}));
    m_videoSection->setVisible(configChosen);
    m_bundleNote->setVisible(project && m_model->isBundle());
    // The error line shows only while the model has a load error, and its text is cleared when
    // there is none.
    m_error->setVisible(m_model->loadErrorMessage().has_value());
    m_error->setText(m_model->loadErrorMessage().value_or(QString()));
    // Open stays disabled while the model cannot open yet and while a project check is running, so
    // a second check cannot start.
    m_open->setDisabledFlag(!m_model->canOpenProject() || m_model->isChecking());
    // Sections appear and disappear here, so the dialog's height is refitted to what is visible.
    adjustSize();
}

} // namespace norvelin
