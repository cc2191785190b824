#pragma once
#include <QWidget>

namespace norvelin {

// A menu the editor page shows under its group controls, provided by another feature (the translation
// feature's "Gerar grupo de legenda em:"). The page disables it while the work it started runs.
class EditorGroupMenu : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The work the menu started (a translation) is under way.
    virtual bool isWorking() const = 0;

signals:
    void workingChanged();
};

} // namespace norvelin
