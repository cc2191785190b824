#pragma once
#include "app/ShellBackend.h"

namespace norvelin {

class GlobalAppState;

// The shell's backend over the session store and the application data folder. The import,
// transcription and export workflows extend it with their own states and screens.
class SessionShellBackend : public ShellBackend {
    Q_OBJECT
public:
    explicit SessionShellBackend(QObject* parent = nullptr);
    explicit SessionShellBackend(GlobalAppState& session, QObject* parent = nullptr);

    GlobalAppState& session() const { return m_session; }

    bool hasOpenVideo() const override;
    bool isSessionBusy() const override;
    bool isTranscribing() const override;
    bool isExporting() const override;
    void closeCurrentVideo() override;
    std::optional<QString> projectDisplayName() const override;
    std::expected<void, QString> writeProjectFile(const QString& path) override;
    void writeProjectBundle(const QString& path, Completion done) override;
    std::expected<qint64, QString> storageSize() const override;
    std::expected<void, QString> clearStorage() override;

private:
    GlobalAppState& m_session;
};

} // namespace norvelin
