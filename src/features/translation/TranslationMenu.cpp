/*
 * Builds the editor group header's translate control: a drop-down button with one action per video
 * language, and a progress label. An action only hands its language to `TranslationHost`, which
 * runs the translation through `TranslationViewModel`. Every model change runs `updateFromModel`,
 * which enables and shows the controls and emits `workingChanged` when the translating state
 * flips.
 */
#include "features/translation/TranslationMenu.h"

#include "features/translation/ApertiumTranslationService.h"
#include "features/translation/TranslationHost.h"
#include "features/translation/TranslationViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/Theme.h"
#include "foundation/ToastManager.h"
#include "state/GlobalAppState.h"
#include "ui/Icons.h"
#include "ui/MenuButtonHover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <utility>

namespace norvelin {

TranslationMenu::TranslationMenu(TranslationViewModel& viewModel, TranslationHost& host, QWidget* parent)
    : EditorGroupMenu(parent), m_viewModel(viewModel), m_host(host), m_button(new QToolButton(this)), m_menu(new QMenu(this)),
      m_progress(new QLabel(localized(QStringLiteral("Traduzindo…")), this)) {
    setObjectName(QStringLiteral("translationMenu"));
    m_button->setObjectName(QStringLiteral("translationMenuButton"));
    m_button->setText(localized(QStringLiteral("Gerar grupo de legenda em:")));
    m_button->setIcon(Icons::icon(QStringLiteral("globe"), AppTheme::textPrimary()));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setAutoRaise(true);
    m_button->setMenu(m_menu);
    recheckHoverWhenMenuCloses(m_button, m_menu);
    for (VideoLanguage language : kAllVideoLanguages) {
        QAction* action = m_menu->addAction(localizedName(language));
        action->setObjectName(QStringLiteral("translateTo.") + code(language));
        // The action only forwards the choice; the host decides whether to ignore or refuse it.
        connect(action, &QAction::triggered, this, [this, language] { m_host.requestTranslation(language); });
        m_actions.append({language, action});
    }
    m_progress->setObjectName(QStringLiteral("translationProgressLabel"));
    m_progress->setFont(AppTheme::captionFont());
    QPalette palette = m_progress->palette();
    palette.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_progress->setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_button);
    layout->addWidget(m_progress);
    layout->addStretch();

    connect(&m_viewModel, &TranslationViewModel::changed, this, &TranslationMenu::updateFromModel);
    updateFromModel();
}

TranslationMenu* TranslationMenu::create(GlobalAppState& state, GroupFileWriter& files, QWidget* parent) {
    // The view model and host are children of this parentless holder until it is handed to the
    // menu, so deleting the menu deletes all three.
    auto* holder = new QObject();
    auto& service = ApertiumTranslationService::shared();
    auto* viewModel = new TranslationViewModel(state, service, files, ToastManager::shared(), Logger::shared(), holder);
    auto* host = new TranslationHost(*viewModel, service, ToastManager::shared(), holder);
    auto* menu = new TranslationMenu(*viewModel, *host, parent);
    // Parented only after the menu exists, because the menu is built with references to the view
    // model and the host.
    holder->setParent(menu);
    return menu;
}

QAction* TranslationMenu::action(VideoLanguage language) const {
    // Linear search over the entries; a language without an entry gives `nullptr`.
    for (const auto& [entry, action] : m_actions)
        if (entry == language) return action;
    return nullptr;
}

bool TranslationMenu::isWorking() const { return m_viewModel.isTranslating(); }

void TranslationMenu::showEvent(QShowEvent* event) {
    EditorGroupMenu::showEvent(event);
    // Refreshed each time the menu is shown, so disabled targets reflect the current state.
    m_viewModel.refreshUnsupportedTargets();
}

void TranslationMenu::updateFromModel() {
    const bool translating = m_viewModel.isTranslating();
    // While translating, the button and every action are disabled, so this menu cannot start a
    // second request.
    m_button->setEnabled(!translating);
    for (const auto& [language, action] : m_actions)
        action->setEnabled(!translating && !m_viewModel.isTranslationTargetDisabled(language));
    m_progress->setVisible(translating);
    // The button is hidden when there is nothing to translate; the progress label follows only the
    // translating state.
    m_button->setVisible(m_viewModel.hasTranslatableEvents());
    // `exchange` stores the new state and returns the old one, so `workingChanged` fires on
    // false→true and true→false only, not on every model change.
    if (std::exchange(m_working, translating) != translating) emit workingChanged();
}

} // namespace norvelin
