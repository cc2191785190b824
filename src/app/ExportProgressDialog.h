#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

namespace norvelin {

class ShellBackend;

// "12%" from a fraction: truncated, never rounded up to a percent not yet reached.
QString exportPercentText(double progress);

// The export's progress sheet. It has no buttons and stays up while the export runs: the export
// cannot be stopped halfway, so hiding it would only hide a job that goes on.
class ExportProgressDialog : public QDialog {
    Q_OBJECT
public:
    ExportProgressDialog(ShellBackend& backend, QWidget* parent = nullptr);

    // Shows or hides the sheet and its figures from the backend's export state.
    void sync();
    QLabel* captionLabel() const { return m_caption; }
    QLabel* percentLabel() const { return m_percent; }
    QProgressBar* bar() const { return m_bar; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ShellBackend& m_backend;
    QLabel* m_caption;
    QProgressBar* m_bar;
    QLabel* m_percent;
};

} // namespace norvelin
