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
// would have. A failure that names its thing by a key stands until that thing is written: a quit tells
// it however long before the quit it came (the window's toast that told it may have gone with the
// window). Thread-safe: a Write may end on any thread.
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
        // What it writes was not: `why` tells the user. Ends it. With a `key`, the failure stands until
        // that thing is written (partWritten).
        void fail(const QString& why, const QString& key = {});
        // One of the things it writes, named by `what`, was not written; the write goes on. With a `key`,
        // the failure stands until that thing is written (partWritten).
        void failPart(const QString& what, const QString& why, const QString& key = {}) const;
        // The thing of `key` is written: a failure of it no longer stands.
        void partWritten(const QString& key) const;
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
    // What a quit tells: the failures from the `from`-th on and, before them, those that still stand; a
    // thing that failed more than once, for its last failure.
    QList<Failure> toTell(qsizetype from) const;

    // Something written apart from the writes the quit waits for (the saved work, which the quit writes
    // itself): its failure, which stands until it is written, and its being written.
    void failStanding(const QString& key, const QString& what, const QString& why);
    void written(const QString& key);

signals:
    // A write began, failed or ended; emitted on the thread where it did.
    void changed();

private:
    void end(quint64 number);
    void fail(quint64 number, const QString& what, const QString& why, const QString& key);
    // Adds a failure, standing where it has a key; the mutex held.
    void record(const Failure& failure, const QString& key);

    mutable std::mutex m_mutex;
    std::map<quint64, QString> m_writes;
    QList<Failure> m_failures;
    QStringList m_failureKeys; // each failure's key, or none
    // The key of each failure that still stands (its last failure, its thing not written since).
    std::map<QString, qsizetype> m_standing;
    quint64 m_next = 0;
};

} // namespace norvelin
