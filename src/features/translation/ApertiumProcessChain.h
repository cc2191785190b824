#pragma once
#include "features/translation/TranslationService.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <expected>
#include <vector>

namespace norvelin {

// Child processes piped one into the next, fed on standard input, read from the last one's output;
// driven from the GUI thread's event loop. Each child leads its own process group, so ending the
// chain also ends the pipeline a wrapper script started. `finished` is emitted once.
class ApertiumProcessChain : public QObject {
    Q_OBJECT
public:
    struct Command {
        QString program;
        QStringList arguments;
    };

    using Result = std::expected<QByteArray, TranslationError>;

    explicit ApertiumProcessChain(QObject* parent = nullptr);
    ~ApertiumProcessChain() override;

    void start(const std::vector<Command>& commands, const QByteArray& input, std::chrono::milliseconds timeout);
    // Ends every process; emits a cancellation unless already finished.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(norvelin::ApertiumProcessChain::Result result);

private:
    void onProcessFinished();
    void fail(TranslationError error);
    void killAll();
    QString failureDetail() const;

    std::vector<QProcess*> m_processes;
    QTimer m_timer;
    int m_remaining = 0;
    bool m_running = false;
    bool m_startFailed = false;
};

} // namespace norvelin
