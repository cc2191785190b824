#pragma once
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace norvelin {

class AboutState;
class BackdropView;
class ExportProgressDialog;
class GeneralState;
class GlobalMenuState;
class MenuView;
class ShellBackend;

// The window's content: the menu shell around the current screen (the start screen while no video is
// open, the preview otherwise), the toasts on top and the export progress sheet.
class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(ShellBackend& backend, GlobalMenuState& menu, GeneralState& general, AboutState& about,
             QWidget* parent = nullptr);

    MenuView* menuView() const { return m_menu; }
    QWidget* currentScreen() const;
    ExportProgressDialog* exportSheet() const { return m_exportSheet; }
    // True while the preview (rather than the start screen) is the screen.
    bool showsPreview() const { return m_showsPreview; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void findBackdrop();
    void switchScreen();
    QWidget* makeScreen(bool preview);

    ShellBackend& m_backend;
    QStackedWidget* m_screens;
    MenuView* m_menu;
    ExportProgressDialog* m_exportSheet;
    bool m_showsPreview = false;
    // The backdrop this view lies on, if any: the view then paints the two as one opaque fill.
    QPointer<BackdropView> m_backdrop;
};

} // namespace norvelin
