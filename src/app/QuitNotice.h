#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvelin {

class WritesInFlight;

// The small window a quit leaves up while writes the user started are still under way (the main
// window is gone): it says that the app closes by itself once they are done, and lists them. A second
// start brings it to the front. It cannot be closed while they run: the process ends when they do.
// When one of them failed, it says what was not written and why once they are all over, and stays
// until the user closes it (its button or the window's close).
class QuitNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // well inside the smallest window the app opens at

    // Tells of the failures from the registry's `firstFailure`-th on (those that came during the quit),
    // and of those before that still stand.
    QuitNotice(WritesInFlight& writes, qsizetype firstFailure, QWidget* parent = nullptr);

    // Brings it up to date with the writes now (it follows their changes through the event loop).
    void refresh();
    // All the writes are over and one failed: it waits for the user to close it.
    bool waitsForTheUser() const { return m_waitsForTheUser; }
    // The user closed it.
    bool wasClosed() const { return m_closed; }

    QString headingText() const;
    // The lines naming what is still being written.
    QString pendingText() const;
    // The lines naming what was not written, and why.
    QString failedText() const;

signals:
    // The user closed it once it waited for them.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void waitForTheUser();

    WritesInFlight& m_writes;
    qsizetype m_firstFailure;
    bool m_waitsForTheUser = false;
    bool m_closed = false;
    QLabel* m_heading = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_pending = nullptr;
    QLabel* m_failedHeading = nullptr;
    QLabel* m_failed = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace norvelin
