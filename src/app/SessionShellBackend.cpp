#include "app/SessionShellBackend.h"

#include "foundation/AppFileSystem.h"

namespace norvelin {

SessionShellBackend::SessionShellBackend(QObject* parent) : ShellBackend(parent) {}

bool SessionShellBackend::hasOpenVideo() const { return false; }
bool SessionShellBackend::isSessionBusy() const { return false; }
bool SessionShellBackend::isTranscribing() const { return false; }
void SessionShellBackend::closeCurrentVideo() {}
std::optional<QString> SessionShellBackend::projectDisplayName() const { return std::nullopt; }

std::expected<void, QString> SessionShellBackend::writeProjectFile(const QString&) {
    return std::unexpected(QString());
}

void SessionShellBackend::writeProjectBundle(const QString&, Completion done) { done(std::unexpected(QString())); }

std::expected<qint64, QString> SessionShellBackend::storageSize() const {
    const auto size = AppFileSystem::totalSize();
    if (!size) return std::unexpected(size.error().description);
    return *size;
}

std::expected<void, QString> SessionShellBackend::clearStorage() {
    const auto removed = AppFileSystem::removeAll();
    if (!removed) return std::unexpected(removed.error().description);
    emit changed();
    return {};
}

} // namespace norvelin
