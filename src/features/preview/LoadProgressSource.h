#pragma once
#include <QObject>
#include <QString>

#include <optional>

namespace norvelin {

class ShellBackend;

// What the load-progress panel shows of the import's background job.
struct LoadProgressInputs {
    bool isWorking = false;           // another video is being prepared, or its copy or full proxy made
    QString label;                    // already localised
    std::optional<double> progress;   // 0 to 1; none when it cannot be told
    bool operator==(const LoadProgressInputs&) const = default;
};

// A feed of those inputs; changed() whenever any of them may have changed.
class LoadProgressSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual LoadProgressInputs inputs() const = 0;

signals:
    void changed();
};

// The feed from the shell: working while an import runs over the open video, with the job's name and
// progress as the import workflow reports them.
class ShellLoadProgressSource : public LoadProgressSource {
    Q_OBJECT
public:
    explicit ShellLoadProgressSource(ShellBackend& backend, QObject* parent = nullptr);
    LoadProgressInputs inputs() const override;

private:
    ShellBackend& m_backend;
};

} // namespace norvelin
