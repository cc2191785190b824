#pragma once
#include <QObject>
#include <QString>

namespace norvelin {

// The one export that can run at a time, as the progress sheet shows it. Lives in the GUI thread;
// every assignment notifies. Only the export service starts an export here.
class ExporterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isExporting READ isExporting WRITE setIsExporting NOTIFY isExportingChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)

public:
    explicit ExporterState(QObject* parent = nullptr);
    static ExporterState& shared();

    bool isExporting() const { return m_isExporting; }
    void setIsExporting(bool value);
    // Fraction of the mux done, 0 to 1.
    double progress() const { return m_progress; }
    void setProgress(double value);
    // The step under way, already localised.
    QString label() const { return m_label; }
    void setLabel(const QString& value);

    // Not exporting, progress 0, no label.
    void resetExport();

signals:
    void isExportingChanged(bool isExporting);
    void progressChanged(double progress);
    void labelChanged(const QString& label);

private:
    bool m_isExporting = false;
    double m_progress = 0;
    QString m_label;
};

} // namespace norvelin
