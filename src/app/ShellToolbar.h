#pragma once
#include <QToolBar>

class QAction;
class QMenu;
class QToolButton;

namespace norvelin {

class GlobalMenuState;
class RootActions;
class ShellBackend;

// The window's toolbar: the home button in the middle, "Importar outro vídeo" and the export menu
// while a video is open, and the options menu (columns, data folder size, clearing the storage).
class ShellToolbar : public QToolBar {
    Q_OBJECT
public:
    ShellToolbar(ShellBackend& backend, RootActions& actions, GlobalMenuState& menu, QWidget* parent = nullptr);

    QToolButton* homeButton() const { return m_home; }
    QToolButton* replaceButton() const { return m_replace; }
    QToolButton* exportButton() const { return m_export; }
    // "Importar outro vídeo" and the export menu are on the bar (only while a video is open).
    bool showsVideoActions() const;
    QAction* exportVideoAction() const { return m_exportVideo; }
    QAction* exportProjectAction() const { return m_exportProject; }
    QAction* exportProjectWithVideoAction() const { return m_exportProjectWithVideo; }
    QMenu* optionsMenu() const { return m_options; }
    QAction* leftColumnAction() const { return m_leftToggle; }
    QAction* rightColumnAction() const { return m_rightToggle; }
    QAction* storageSection() const { return m_storageSection; }
    QAction* clearStorageAction() const { return m_clear; }
    QString workspaceSizeLabel() const { return m_workspaceSizeLabel; }

    void refreshWorkspaceSize();
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateToggleTexts();
    void fitStorageHeader();
    void balanceTitle();

    ShellBackend& m_backend;
    RootActions& m_actions;
    GlobalMenuState& m_menu;
    QToolButton* m_home;
    QToolButton* m_replace;
    QToolButton* m_export;
    QWidget* m_optionsButton = nullptr;
    QWidget* m_balance = nullptr;
    QAction* m_replaceSlot;
    QAction* m_exportSlot;
    QAction* m_exportVideo;
    QAction* m_exportProject;
    QAction* m_exportProjectWithVideo;
    QMenu* m_options;
    QAction* m_leftToggle;
    QAction* m_rightToggle;
    QAction* m_storageSection;
    QAction* m_clear;
    QString m_workspaceSizeLabel;
};

} // namespace norvelin
