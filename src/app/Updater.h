#pragma once
#include "foundation/LazyHttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace norvelin {

enum class UpdateError {
    notConfigured,
    insecureUrl,
    network,
    tooLarge,
    badSignature,
    malformedFeed,
    sizeMismatch,
    hashMismatch,
    fileSystem,
    installNotAllowed,
    busy,
};
QString description(UpdateError error);

// One release as the signed feed describes it.
struct UpdateRelease {
    QString version;
    QUrl url;       // the new executable
    qint64 size = 0;
    QByteArray sha256; // raw 32 bytes
    QString notes;
};

struct UpdaterConfig {
    QUrl feedUrl;                  // the signature lives at the same URL with ".sig" appended
    QByteArray publicKey;          // Ed25519 public key: base64 of its DER SubjectPublicKeyInfo (the PEM body)
    QString currentVersion;
    QString executablePath;        // the installed binary a downloaded release replaces
    bool allowLoopbackHttp = false; // tests only: plain HTTP to 127.0.0.1 / localhost
    qint64 maxFeedBytes = 256 * 1024;
    qint64 maxSignatureBytes = 1024;
    qint64 maxArtifactBytes = qint64(1) << 31;
    int transferTimeoutMs = 30000;     // no byte for this long ends a transfer
    int feedDeadlineMs = 60 * 1000;    // a transfer that trickles is ended after this long in all
    int downloadDeadlineMs = 30 * 60 * 1000;

    // The build's feed and key, this binary's version and path.
    static UpdaterConfig fromBuild();
};

// Numeric dotted comparison ("1.10" > "1.9"); missing parts count as 0, a non-numeric part as 0.
int compareVersions(const QString& a, const QString& b);
bool isSystemInstall(const QString& executablePath);
std::expected<void, UpdateError> verifySignature(const QByteArray& message, const QByteArray& signature,
                                                 const QByteArray& publicKeyBase64Der);
std::expected<UpdateRelease, UpdateError> parseFeed(const QByteArray& json);
bool isAllowedUrl(const QUrl& url, bool allowLoopbackHttp);

// Looks for new versions in a signed feed. A release is used only when the feed's Ed25519 signature
// matches the compiled-in key, its version is newer than ours, and the downloaded file has the signed
// size and SHA-256. An install under /usr belongs to the package manager: it is only told about.
class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(UpdaterConfig config, QObject* parent = nullptr);
    ~Updater() override;

    static Updater& shared();

    static inline const QString kAutomaticChecksKey = QStringLiteral("Updater:AutomaticallyChecks");
    static inline const QString kAutomaticDownloadsKey = QStringLiteral("Updater:AutomaticallyDownloads");

    // Starts the periodic background check when automatic checks are on. The first check runs from the
    // event loop, or, given firstCheck, when the work it is handed is run (the app runs it after its first
    // frame: nothing before that frame may wait for the network).
    void start(const std::function<void(std::function<void()>)>& firstCheck = {});
    bool isStarted() const { return m_started; }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool value);

    bool isConfigured() const;
    bool canCheckForUpdates() const;
    bool allowsAutomaticUpdates() const;

    // A check the user asked for: every outcome is reported with userInitiated true.
    void checkForUpdates() { check(true); }
    void checkInBackground() { check(false); }
    // Downloads, verifies and puts the release in place of the executable.
    void downloadAndInstall(const UpdateRelease& release);

    const UpdaterConfig& config() const { return m_config; }
    // The version this run installed, which the app uses from its next start; empty when none was.
    QString installedVersionAwaitingRestart() const;

    // Removes the download folders ("norvelin-update-*" in the temporary folder) that killed runs of
    // this user left; a download held by its run (app/UpdateDownload.h) stays. Gives how many files went.
    static int removeAbandonedDownloads();

signals:
    void updateAvailable(const norvelin::UpdateRelease& release, bool userInitiated);
    void upToDate(bool userInitiated);
    void checkFailed(norvelin::UpdateError error, bool userInitiated);
    void installed(const QString& version);
    void installFailed(norvelin::UpdateError error);
    void busyChanged();

private:
    void check(bool userInitiated);
    HttpRequest get(const QUrl& url, qint64 cap, int deadlineMs) const;
    void finishCheck(bool userInitiated, const QByteArray& feed, const QByteArray& signature);
    void setBusy(bool busy);
    std::expected<void, UpdateError> install(const QString& downloadedFile, const UpdateRelease& release);

    UpdaterConfig m_config;
    QString m_runningVersion; // the version of this run: an install changes the config's, not this
    LazyHttpClient m_http{this};
    QTimer m_timer;
    bool m_started = false;
    bool m_busy = false;
};

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::UpdateRelease)
Q_DECLARE_METATYPE(norvelin::UpdateError)
