#pragma once
#include "features/import/OpenProjectSheetModel.h"

#include <QDialog>

class QLabel;

namespace norvelin {

class AppButton;
class Dialogs;

// The modal sheet through which a saved project is opened; it shows its model and never closes
// itself: the owner closes it in both callbacks.
class OpenProjectSheet : public QDialog {
    Q_OBJECT
public:
    OpenProjectSheet(Dialogs& dialogs, std::function<void()> onCancel,
                     std::function<void(const OpenProjectSelection&)> onOpen, QWidget* parent = nullptr);

    OpenProjectSheetModel& model() { return *m_model; }
    AppButton* openButton() const { return m_open; }

private:
    void sync();
    QWidget* fileRow(const QString& symbol, QLabel*& name, std::function<void()> action);

    OpenProjectSheetModel* m_model;
    QLabel* m_projectName = nullptr;
    QLabel* m_videoName = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_videoSection = nullptr;
    QLabel* m_bundleNote = nullptr;
    QLabel* m_error = nullptr;
    AppButton* m_open = nullptr;
};

} // namespace norvelin
