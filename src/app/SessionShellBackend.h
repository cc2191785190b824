#pragma once
#include "app/ShellBackend.h"
#include "app/ShellWorkflows.h"

namespace norvelin {

class GlobalAppState;

// The shell's backend over the session store and the application data folder. The import,
// transcription and export workflows extend it with their own states and screens.
class SessionShellBackend : public ShellBackend {
    Q_OBJECT
public:
    // Run on the pool, for tests to hold the writer back: `writingBundle` once a bundle's file is begun.
    struct Probes {
        std::function<void()> writingBundle;
    };
    explicit SessionShellBackend(QObject* parent = nullptr);
    explicit SessionShellBackend(GlobalAppState& session, QObject* parent = nullptr);
    SessionShellBackend(GlobalAppState& session, Probes probes, QObject* parent = nullptr);

    GlobalAppState& session() const { return m_session; }

    bool hasOpenVideo() const override;
    bool isSessionBusy() const override;
    bool isTranscribing() const override;
    bool isExporting() const override;
    void closeCurrentVideo() override;
    std::optional<QString> projectDisplayName() const override;
    std::expected<void, QString> writeProjectFile(const QString& path) override;
    // Counts as a write in flight (WritesInFlight) until `done` has run: a quit waits for it, and is told
    // when it failed.
    void writeProjectBundle(const QString& path, Completion done) override;
    std::expected<qint64, QString> storageSize() const override;
    std::expected<void, QString> clearStorage() override;

    // The workflows installed by the features; each outlives the backend's use of it. A workflow
    // reports its own changes through the backend's changed() signal.
    void setImportWorkflow(ImportWorkflow* workflow);
    void setExportWorkflow(ExportWorkflow* workflow);
    // The editor page's group menu; empty when no feature provides one.
    void setEditorGroupMenu(EditorGroupMenuFactory factory) { m_editorGroupMenu = std::move(factory); }
    const EditorGroupMenuFactory& editorGroupMenu() const { return m_editorGroupMenu; }
    bool isImporting() const override;
    bool isBackgroundWorking() const override;
    bool hasCompleteVideo() const override;
    QString backgroundJobLabel() const override { return m_import ? m_import->backgroundJobLabel() : QString(); }
    std::optional<double> backgroundProgress() const override {
        return m_import ? m_import->backgroundProgress() : std::nullopt;
    }
    double exportProgress() const override;
    QString exportLabel() const override;
    bool supportsVideoImport() const override { return m_import != nullptr; }
    bool supportsVideoExport() const override { return m_export != nullptr; }
    void importVideo(QWidget* parent) override;
    void cancelImport() override;
    void exportVideo(QWidget* parent, std::function<void(ExportWorkflow::Outcome)> done) override;

private:
    GlobalAppState& m_session;
    Probes m_probes;
    ImportWorkflow* m_import = nullptr;
    ExportWorkflow* m_export = nullptr;
    EditorGroupMenuFactory m_editorGroupMenu;
};

} // namespace norvelin
