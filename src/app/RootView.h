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

    enum class FocusTarget {
        page,   // the open menu page, else the screen
        screen, // the screen (the start screen, the preview's player)
    };
    // Gives the keyboard focus to the content, once it shows: a key such as Space then goes where the
    // user works, never to a toolbar button.
    void focusContent(FocusTarget target);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* contentFor(FocusTarget target);
    void findBackdrop();
    void switchScreen();
    QWidget* makeScreen(bool preview);

    ShellBackend& m_backend;
    QStackedWidget* m_screens;
    MenuView* m_menu;
    ExportProgressDialog* m_exportSheet;
    bool m_showsPreview = false;
    bool m_forwardingKey = false;
    // The backdrop this view lies on, if any: the view then paints the two as one opaque fill.
    QPointer<BackdropView> m_backdrop;
};

} // namespace norvelin
