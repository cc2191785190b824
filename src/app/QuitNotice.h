#pragma once
#include <QWidget>

class QLabel;

namespace norvelin {

class WritesInFlight;

// The small window a quit leaves up while writes the user started are still under way (the main
// window is gone): it says that the app closes by itself once they are done, and lists them. A second
// start brings it to the front. It cannot be closed: the process ends when the writes do.
class QuitNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // well inside the smallest window the app opens at

    explicit QuitNotice(WritesInFlight& writes, QWidget* parent = nullptr);

    // The lines naming what is still being written.
    QString pendingText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    WritesInFlight& m_writes;
    QLabel* m_pending = nullptr;
};

} // namespace norvelin
