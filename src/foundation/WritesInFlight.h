#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

namespace norvelin {

// The writes the user started that the process must see finished before it ends (a project bundle,
// the groups' subtitle files): each owner holds a Write while its write runs or waits, and the quit
// (NorvelinApp::finishQuit) waits until none is left, showing what each one writes. Thread-safe: a
// Write may end on any thread.
class WritesInFlight : public QObject {
    Q_OBJECT
public:
    // Ends its write when the last copy goes (copies share it, so a job's functions may carry it).
    class Write {
    public:
        Write() = default;
        void end() { m_token.reset(); }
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

signals:
    // A write began or ended; emitted on the thread where it did.
    void changed();

private:
    void end(quint64 number);

    mutable std::mutex m_mutex;
    std::map<quint64, QString> m_writes;
    quint64 m_next = 0;
};

} // namespace norvelin
