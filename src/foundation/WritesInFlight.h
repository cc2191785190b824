#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

namespace norvelin {

// The writes the user started that the process must see finished before it ends (a project bundle,
// the groups' subtitle files): each owner holds a Write while its write runs or waits, and the quit
// (NorvelinApp::finishQuit) waits until none is left, showing what each one writes. A write that
// fails says so through its Write, so that a quit tells the user what was not written, as the window
// would have. Thread-safe: a Write may end on any thread.
class WritesInFlight : public QObject {
    Q_OBJECT
public:
    // What was not written and why, both already localised.
    struct Failure {
        QString what;
        QString why;
        bool operator==(const Failure&) const = default;
    };

    // Ends its write when the last copy goes (copies share it, so a job's functions may carry it).
    class Write {
    public:
        Write() = default;
        // What it writes is written.
        void end() { m_token.reset(); }
        // What it writes was not: `why` tells the user. Ends it.
        void fail(const QString& why);
        // One of the things it writes, named by `what`, was not written; the write goes on.
        void failPart(const QString& what, const QString& why) const;
        bool isActive() const { return m_token != nullptr; }

    private:
        friend class WritesInFlight;
        struct Token;
        std::shared_ptr<Token> m_token;
    };

    static WritesInFlight& shared();
    explicit WritesInFlight(QObject* parent = nullptr);

    // `what`: the text that names it to the user, already localised.
    Write begin(const QString& what);
    bool isEmpty() const;
    // What is still being written, in the order it began.
    QStringList pending() const;
    // The failures told so far, in the order they came, the first `from` left out: a caller that notes
    // failureCount() asks later for those that came since.
    QList<Failure> failures(qsizetype from = 0) const;
    qsizetype failureCount() const;

signals:
    // A write began, failed or ended; emitted on the thread where it did.
    void changed();

private:
    void end(quint64 number);
    void fail(quint64 number, const QString& what, const QString& why);

    mutable std::mutex m_mutex;
    std::map<quint64, QString> m_writes;
    QList<Failure> m_failures;
    quint64 m_next = 0;
};

} // namespace norvelin
