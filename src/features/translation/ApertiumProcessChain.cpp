/*
 * Runs a list of commands as a pipeline of child processes, writes the input to the first one and
 * delivers the last one's standard output through `finished`. `start` wires each child's output
 * into the next, connects the finish and start-failure handlers, arms the single-shot timer and
 * then launches every child. `onProcessFinished` counts down `m_remaining` and, once all children
 * have ended, reports the output or an engine failure. `fail` is the early exit for timeout,
 * cancellation and start failure, and `m_running` guards both paths so only the first outcome is
 * emitted.
 */
#include "features/translation/ApertiumProcessChain.h"

#include "foundation/SchedulingPolicy.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace norvelin {

ApertiumProcessChain::ApertiumProcessChain(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    // Fires only if the timeout given to `start` elapses while the chain still runs; `fail` then
    // kills every child and reports a timeout.
    connect(&m_timer, &QTimer::timeout, this, [this] { fail({TranslationError::Kind::timedOut, {}}); });
}

ApertiumProcessChain::~ApertiumProcessChain() {
    // Cleared before `killAll`, so neither `fail` nor `onProcessFinished` can emit while the
    // object is being destroyed.
    m_running = false;
    killAll();
    for (QProcess* process : m_processes) {
        // Disconnecting first keeps the waits below from calling back into this object; each
        // killed child gets up to two seconds to be reaped.
        process->disconnect(this);
        process->waitForFinished(2000);
    }
}

void ApertiumProcessChain::start(const std::vector<Command>& commands, const QByteArray& input,
                                 std::chrono::milliseconds timeout) {
    m_running = true;
    for (const Command& command : commands) {
        auto* process = new QProcess(this);
        process->setProgram(command.program);
        process->setArguments(command.arguments);
        // Its own group, so killAll reaches the helpers the engine starts; and a parent-death signal,
        // so the engine does not outlive the app. Chains are started from the GUI thread, whose end
        // is the app's; the engine is background work all the same, a batch process.
        const pid_t parent = ::getpid();
        process->setChildProcessModifier([parent] {
            applySchedulingPolicy(SchedulingPolicy::batch);
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal only covers a parent that dies after the `prctl` call, so a child
            // whose parent is already gone exits with 127 instead of running orphaned.
            if (::getppid() != parent) ::_exit(127);
        });
        // The previous child's standard output becomes this child's standard input, so data flows
        // in command order.
        if (!m_processes.empty()) m_processes.back()->setStandardOutputProcess(process);
        m_processes.push_back(process);
    }
    // Counts the children still to finish; a two-mode pivot route starts at 2 and reports only
    // when it reaches 0.
    m_remaining = int(m_processes.size());
    for (QProcess* process : m_processes) {
        connect(process, &QProcess::finished, this, &ApertiumProcessChain::onProcessFinished);
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            m_startFailed = true;
            fail({TranslationError::Kind::engineFailed, process->program() + QStringLiteral(": ") + process->errorString()});
        });
    }
    // Armed before launching, so a launch that never completes is also ended by the timeout.
    m_timer.start(timeout);
    for (QProcess* process : m_processes) {
        // Once a failure has ended the chain (`fail` clears `m_running`), the remaining children
        // are not started.
        if (!m_running) return;
        process->start(QIODevice::ReadWrite);
    }
    if (!m_running || m_processes.empty()) return;
    m_processes.front()->write(input);
    // Closing the channel gives the first program end-of-file, which it needs before it can finish
    // and let the pipeline drain.
    m_processes.front()->closeWriteChannel();
}

void ApertiumProcessChain::cancel() { fail({TranslationError::Kind::cancelled, {}}); }

void ApertiumProcessChain::onProcessFinished() {
    // While not running this returns before decrementing, so children ended by `killAll` after a
    // failure are never counted.
    if (!m_running || --m_remaining > 0) return;
    m_running = false;
    m_timer.stop();
    for (QProcess* process : m_processes) {
        // Any child that crashed or exited non-zero fails the whole chain, even if the last one
        // produced output.
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            emit finished(std::unexpected(TranslationError{TranslationError::Kind::engineFailed, failureDetail()}));
            return;
        }
    }
    emit finished(m_processes.back()->readAllStandardOutput());
}

QString ApertiumProcessChain::failureDetail() const {
    for (QProcess* process : m_processes) {
        if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) continue;
        // Goes through the children in chain order and describes the first failed one. Example:
        // standard error "Error: no mode\nusage…" with exit code 1 gives "Error: no mode (código
        // de saída 1)".
        const QString message = QString::fromUtf8(process->readAllStandardError()).trimmed();
        const QString firstLine = message.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (process->exitStatus() != QProcess::NormalExit)
            return firstLine.isEmpty() ? QStringLiteral("o processo terminou de forma anormal") : firstLine;
        return firstLine.isEmpty() ? QStringLiteral("código de saída %1").arg(process->exitCode())
                                   : QStringLiteral("%1 (código de saída %2)").arg(firstLine).arg(process->exitCode());
    }
    // Empty only when every child exited normally with code 0.
    return {};
}

void ApertiumProcessChain::fail(TranslationError error) {
    if (!m_running) return;
    m_running = false;
    m_timer.stop();
    killAll();
    emit finished(std::unexpected(std::move(error)));
}

void ApertiumProcessChain::killAll() {
    for (QProcess* process : m_processes) {
        if (process->state() == QProcess::NotRunning) continue;
        const qint64 pid = process->processId();
        // A negative pid signals the whole process group. Each child made itself a group leader
        // with `setpgid(0, 0)`, so this also reaches the helpers a wrapper script started.
        // `process->kill()` then covers the child itself.
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
        process->kill();
    }
}

} // namespace norvelin
