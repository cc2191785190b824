#pragma once
#include "app/ShellBackend.h"

namespace norvelin {

// The shell's backend over the application data folder and the editing session store.
class SessionShellBackend : public ShellBackend {
    Q_OBJECT
public:
    explicit SessionShellBackend(QObject* parent = nullptr);

    bool hasOpenVideo() const override;
    bool isSessionBusy() const override;
    bool isTranscribing() const override;
    void closeCurrentVideo() override;
    std::optional<QString> projectDisplayName() const override;
    std::expected<void, QString> writeProjectFile(const QString& path) override;
    void writeProjectBundle(const QString& path, Completion done) override;
    std::expected<qint64, QString> storageSize() const override;
    std::expected<void, QString> clearStorage() override;
};

} // namespace norvelin
