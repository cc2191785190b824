#pragma once
#include "app/ToolbarLogic.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <expected>
#include <optional>

namespace norvelin {

class Dialogs;
class FileRevealer;
class ShellBackend;

// The actions of the window that the toolbar and the screens call. Each checks its precondition and
// reports its outcome through a toast.
class RootActions : public QObject {
    Q_OBJECT
public:
    RootActions(ShellBackend& backend, Dialogs& dialogs, FileRevealer& revealer, QObject* parent = nullptr);

    // The window that dialogs are modal to.
    void setWindow(QWidget* window) { m_window = window; }

    ToolbarInputs toolbarInputs() const;

    void requestVideoImport();
    void replaceVideo();
    void cancelImport();
    void exportVideo();
    // The outcome of an export: the written file, an error's text, or nothing when it was cancelled.
    void handleExportResult(const std::optional<std::expected<QString, QString>>& outcome);
    void exportProject();
    void exportProjectWithVideo();
    void goHome();
    // Asks for confirmation, then empties the data folder.
    void requestClearStorage();
    void clearStorage();

signals:
    // The size of the data folder may have changed.
    void storageChanged();

private:
    ShellBackend& m_backend;
    Dialogs& m_dialogs;
    FileRevealer& m_revealer;
    QPointer<QWidget> m_window;
};

} // namespace norvelin
