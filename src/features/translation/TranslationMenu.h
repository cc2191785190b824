#pragma once
#include "app/EditorGroupMenu.h"
#include "model/VideoLanguage.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace norvelin {

class GlobalAppState;
class GroupFileWriter;
class TranslationHost;
class TranslationViewModel;

// "Gerar grupo de legenda em:" with one entry per language, and "Traduzindo…" while a run lasts.
// Hidden unless the active group has some text. The editor page puts it in its group header:
//     header->addWidget(TranslationMenu::create(state, files, this));
// and may follow viewModel().translationGroupCreated to show the new group in its picker.
class TranslationMenu : public EditorGroupMenu {
    Q_OBJECT
public:
    TranslationMenu(TranslationViewModel& viewModel, TranslationHost& host, QWidget* parent = nullptr);
    // With its own view model and host over the shared Apertium service, toasts and logger.
    static TranslationMenu* create(GlobalAppState& state, GroupFileWriter& files, QWidget* parent = nullptr);

    TranslationViewModel& viewModel() const { return m_viewModel; }
    TranslationHost& host() const { return m_host; }
    QToolButton* button() const { return m_button; }
    QAction* action(VideoLanguage language) const;
    QLabel* progressLabel() const { return m_progress; }
    // A translation runs.
    bool isWorking() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateFromModel();

    TranslationViewModel& m_viewModel;
    TranslationHost& m_host;
    QToolButton* m_button;
    QMenu* m_menu;
    QLabel* m_progress;
    QList<std::pair<VideoLanguage, QAction*>> m_actions;
    bool m_working = false;
};

} // namespace norvelin
