#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace norvelin {

enum class ImportPhase { idle, analyzing, creatingPreview, copying, copyingBackground, ready };
enum class ImportBackgroundJob { copying, preparingProxy };

// Where the import of a video stands. The import service drives it; the start screen, the toolbar,
// the preview's load overlay and the transcription and export flows read it. Every assignment
// notifies, also of an equal value. A generation counter makes late callbacks of an older import
// harmless: every import and every reset starts a new one. GUI thread only.
class ImporterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(double importProgressValue READ importProgressValue NOTIFY importProgressChanged)
    Q_PROPERTY(bool hasCompleteVideo READ hasCompleteVideo NOTIFY hasCompleteVideoChanged)
    Q_PROPERTY(bool isBackgroundWorking READ isBackgroundWorking NOTIFY importPhaseChanged)
    Q_PROPERTY(QString backgroundJobLabel READ backgroundJobLabel NOTIFY backgroundJobChanged)

public:
    explicit ImporterState(QObject* parent = nullptr);

    // The process-wide state, created on first use in the GUI thread.
    static ImporterState& shared();

    bool isImporting() const { return m_isImporting; }
    // 0 to 1; none means indeterminate.
    std::optional<double> importProgress() const { return m_importProgress; }
    double importProgressValue() const { return m_importProgress.value_or(-1); }
    ImportPhase importPhase() const { return m_importPhase; }
    bool hasCompleteVideo() const { return m_hasCompleteVideo; }
    ImportBackgroundJob backgroundJob() const { return m_backgroundJob; }
    std::uint64_t importGeneration() const { return m_importGeneration; }

    bool isBackgroundWorking() const;
    QString backgroundJobLabel() const;

    void beginImport();
    void markCreatingPreview();
    void beginBackgroundJob(ImportBackgroundJob job, std::uint64_t generation);
    void updateBackgroundProgress(std::uint64_t generation, double value);
    // Forced: the generation is not looked at (a resumed project, a video given back after a failure).
    void finishBackgroundJob(std::uint64_t generation, bool force);
    void endImport();
    void resetImport();

    // Direct assignments, for the import service.
    void setImporting(bool value);
    void setImportProgress(std::optional<double> value);
    void setImportPhase(ImportPhase value);
    void setHasCompleteVideo(bool value);
    void setBackgroundJob(ImportBackgroundJob value);

signals:
    void isImportingChanged();
    void importProgressChanged();
    void importPhaseChanged();
    void hasCompleteVideoChanged();
    void backgroundJobChanged();
    // After any of the above.
    void changed();

private:
    void assignAll(bool importing, ImportPhase phase, std::optional<double> progress, bool complete,
                   ImportBackgroundJob job);

    bool m_isImporting = false;
    std::optional<double> m_importProgress;
    ImportPhase m_importPhase = ImportPhase::idle;
    bool m_hasCompleteVideo = false;
    ImportBackgroundJob m_backgroundJob = ImportBackgroundJob::copying;
    std::uint64_t m_importGeneration = 0;
};

} // namespace norvelin
