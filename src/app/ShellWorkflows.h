#pragma once
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class QWidget;

namespace norvelin {

class Dialogs;
class EditorGroupMenu;
class FileRevealer;
class GroupFileWriter;
class RootActions;
class SessionShellBackend;

// What a feature is given when the application installs it into the shell: it registers its places
// on the backend, sets the workflows it provides, and keeps its own objects as children of the backend.
struct FeatureContext {
    SessionShellBackend& backend;
    Dialogs& dialogs;
    RootActions& actions;
    FileRevealer& revealer;
};

// A menu the editor page shows under its group controls, made for the writer the page keeps its group
// files with; the translation feature provides it, the editor feature shows it.
using EditorGroupMenuFactory = std::function<EditorGroupMenu*(GroupFileWriter& files, QWidget* parent)>;

// The import workflow as the shell's toolbar and actions see it; the import feature provides it.
class ImportWorkflow {
public:
    virtual ~ImportWorkflow() = default;
    virtual bool isImporting() const = 0;
    virtual bool isBackgroundWorking() const = 0;
    virtual bool hasCompleteVideo() const = 0;
    // The background job's name and how far it is (0 to 1; none when it cannot be told).
    virtual QString backgroundJobLabel() const { return {}; }
    virtual std::optional<double> backgroundProgress() const { return std::nullopt; }
    // Shows the video picker and imports the chosen file.
    virtual void importVideo(QWidget* parent) = 0;
    virtual void cancelImport() = 0;
};

// The export workflow as the shell sees it; the export feature provides it.
class ExportWorkflow {
public:
    using Outcome = std::optional<std::expected<QString, QString>>; // written path, error text, or cancelled
    virtual ~ExportWorkflow() = default;
    virtual bool isExporting() const = 0;
    virtual double exportProgress() const = 0;
    virtual QString exportLabel() const = 0;
    virtual void exportVideo(QWidget* parent, std::function<void(Outcome)> done) = 0;
};

} // namespace norvelin
