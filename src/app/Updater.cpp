/*
 * Checks a signed release feed over HTTP, then downloads and installs a newer executable in place
 * of the running one. A check fetches the feed and then its signature at the feed's path plus
 * ".sig". It verifies the signature with an Ed25519 key before parsing anything, then compares
 * versions, and reports each outcome as a signal. A download streams into an UpdateDownload folder
 * while being hashed; only a file of the announced size and SHA-256 is copied beside the
 * executable, read back, checked and then put in its place. One busy flag, announced through
 * busyChanged, keeps a check and a download from overlapping.
 */
#include "app/Updater.h"

#include "app/UpdateDownload.h"

#include "BuildInfo.h"
#include "foundation/DurableFile.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/OnDemandLibrary.h"
#include "foundation/PendingOutputFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin {

// Maps each error to the text shown to the user, passed through localization; a value outside the
// enum gives an empty string.
QString description(UpdateError error) {
    switch (error) {
    case UpdateError::notConfigured: return localized(QStringLiteral("Atualizações não configuradas nesta versão."));
    case UpdateError::insecureUrl: return localized(QStringLiteral("Endereço de atualização inseguro."));
    case UpdateError::network: return localized(QStringLiteral("Não foi possível contatar o servidor de atualizações."));
    case UpdateError::tooLarge: return localized(QStringLiteral("A resposta do servidor de atualizações é grande demais."));
    case UpdateError::badSignature: return localized(QStringLiteral("A assinatura da atualização não confere."));
    case UpdateError::malformedFeed: return localized(QStringLiteral("As informações da atualização são inválidas."));
    case UpdateError::sizeMismatch: return localized(QStringLiteral("O arquivo baixado não tem o tamanho esperado."));
    case UpdateError::hashMismatch: return localized(QStringLiteral("O arquivo baixado não confere com a atualização assinada."));
    case UpdateError::fileSystem: return localized(QStringLiteral("Não foi possível gravar a atualização."));
    case UpdateError::installNotAllowed: return localized(QStringLiteral("Esta instalação é atualizada pelo gerenciador de pacotes."));
    case UpdateError::busy: return localized(QStringLiteral("Uma verificação de atualizações já está em andamento."));
    }
    return {};
}

// Reads the feed address, public key and version built into the program; an empty feed or key
// leaves the updater unconfigured (see isConfigured).
UpdaterConfig UpdaterConfig::fromBuild() {
    UpdaterConfig config;
    config.feedUrl = QUrl(QString::fromUtf8(build::kUpdateFeed));
    config.publicKey = QByteArray(build::kUpdatePublicKey);
    config.currentVersion = QString::fromUtf8(build::kVersion);
    config.executablePath = QCoreApplication::applicationFilePath();
    return config;
}

// Compares dot-separated numeric versions field by field, with a missing or non-numeric field read
// as 0. "1.10" against "1.9" gives 1, as 10 > 9, and "1.2" against "1.2.0" gives 0. The result is
// always -1, 0 or 1.
int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qulonglong l = i < left.size() ? left[i].toULongLong() : 0;
        const qulonglong r = i < right.size() ? right[i].toULongLong() : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

// An executable under /usr/ counts as installed by the system, so automatic downloads and installs
// are refused for it.
bool isSystemInstall(const QString& executablePath) {
    const QString path = QFileInfo(executablePath).absoluteFilePath();
    return path.startsWith(QLatin1String("/usr/"));
}

namespace {

// libcrypto is opened on the first check rather than linked: linked, it would be loaded and relocated on
// every start, for a check that runs at most once a day.
struct LibCrypto {
    // Each pointer is resolved by name from the on-demand library; usable is set only when no
    // resolution reported an error.
    decltype(&::d2i_PUBKEY) d2iPubkey = nullptr;
    decltype(&::EVP_PKEY_get_base_id) keyBaseId = nullptr;
    decltype(&::EVP_PKEY_free) keyFree = nullptr;
    decltype(&::EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&::EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&::EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&::EVP_DigestVerify) verify = nullptr;

    bool usable = false;

    // Resolved once, on the first call, through a function-local static; a failure is logged then,
    // and the unusable result is kept for every later call.
    static const LibCrypto& shared() {
        static const LibCrypto crypto = [] {
            LibCrypto c;
            OnDemandLibrary library(QStringLiteral("crypto"), 3);
            library.resolve(c.d2iPubkey, "d2i_PUBKEY");
            library.resolve(c.keyBaseId, "EVP_PKEY_get_base_id");
            library.resolve(c.keyFree, "EVP_PKEY_free");
            library.resolve(c.contextNew, "EVP_MD_CTX_new");
            library.resolve(c.contextFree, "EVP_MD_CTX_free");
            library.resolve(c.verifyInit, "EVP_DigestVerifyInit");
            library.resolve(c.verify, "EVP_DigestVerify");
            c.usable = library.error().isEmpty();
            if (!c.usable) Logger::shared().error(QStringLiteral("Update signatures cannot be checked: ") + library.error());
            return c;
        }();
        return crypto;
    }
};

} // namespace

std::expected<void, UpdateError> verifySignature(const QByteArray& message, const QByteArray& signature,
                                                 const QByteArray& publicKeyBase64Der) {
    // The key is base64-encoded DER. An empty or undecodable key means no key was configured, so
    // it is reported as notConfigured rather than as a bad signature.
    const QByteArray der = QByteArray::fromBase64(publicKeyBase64Der.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (der.isEmpty()) return std::unexpected(UpdateError::notConfigured);
    // Without the library nothing can be verified, so nothing is trusted.
    const LibCrypto& crypto = LibCrypto::shared();
    if (!crypto.usable) return std::unexpected(UpdateError::badSignature);
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_PUBKEY advances the cursor past the parsed key; the unique_ptr frees the key through the
    // resolved EVP_PKEY_free on every return path.
    std::unique_ptr<EVP_PKEY, decltype(crypto.keyFree)> key(crypto.d2iPubkey(nullptr, &cursor, der.size()), crypto.keyFree);
    // Only an Ed25519 key is accepted, and an Ed25519 signature is exactly 64 bytes, so any other
    // length fails before the library is asked.
    if (!key || crypto.keyBaseId(key.get()) != EVP_PKEY_ED25519) return std::unexpected(UpdateError::notConfigured);
    if (signature.size() != 64) return std::unexpected(UpdateError::badSignature);
    std::unique_ptr<EVP_MD_CTX, decltype(crypto.contextFree)> context(crypto.contextNew(), crypto.contextFree);
    // Ed25519 is verified in one pass without a separate digest, hence the null digest arguments
    // here and the single EVP_DigestVerify call over the whole message.
    if (!context || crypto.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::unexpected(UpdateError::badSignature);
    const int result = crypto.verify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                     signature.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                                     message.size());
    // Any result but 1, including a negative library error, counts as a bad signature.
    if (result != 1) return std::unexpected(UpdateError::badSignature);
    return {};
}

// Parses a feed whose signature has already been verified. Every field is read first and all are
// checked together, so any one bad field rejects the feed as malformed.
std::expected<UpdateRelease, UpdateError> parseFeed(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(UpdateError::malformedFeed);
    const QJsonObject object = document.object();
    UpdateRelease release;
    release.version = object.value(QStringLiteral("version")).toString();
    release.url = QUrl(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    const QJsonValue size = object.value(QStringLiteral("size"));
    // A missing or non-numeric size becomes -1, which the positivity check below rejects.
    release.size = size.isDouble() ? static_cast<qint64>(size.toDouble()) : -1;
    const QString hash = object.value(QStringLiteral("sha256")).toString();
    // fromHex skips invalid characters, so the hash text itself is checked against the
    // 64-hex-digit pattern below; that check makes the decoded hash 32 bytes.
    release.sha256 = QByteArray::fromHex(hash.toLatin1());
    release.notes = object.value(QStringLiteral("notes")).toString();
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}$"));
    static const QRegularExpression hashPattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // The size must be a whole number: a size of 12.5 truncates to 12, and 12.0 != 12.5 rejects
    // it. The URL must also be absolute.
    if (!versionPattern.match(release.version).hasMatch() || !release.url.isValid() || release.url.isRelative()
        || release.size <= 0 || size.toDouble() != static_cast<double>(release.size) || !hashPattern.match(hash).hasMatch())
        return std::unexpected(UpdateError::malformedFeed);
    return release;
}

// Redirects and downloads pass the same test as the feed: https with a host, or, when the config
// allows loopback HTTP, whatever isHttpsOrLoopbackHttp accepts.
bool isAllowedUrl(const QUrl& url, bool allowLoopbackHttp) {
    if (allowLoopbackHttp) return isHttpsOrLoopbackHttp(url);
    return url.isValid() && !url.host().isEmpty() && url.scheme() == QLatin1String("https");
}

Updater::Updater(UpdaterConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_runningVersion(m_config.currentVersion) {
    // One day is 24 × 60 × 60 × 1000 = 86,400,000 ms. The setting is read at each tick, so turning
    // automatic checks off takes effect without stopping the timer.
    m_timer.setInterval(24 * 60 * 60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (automaticallyChecksForUpdates()) checkInBackground();
    });
}

Updater::~Updater() = default;

Updater& Updater::shared() {
    static Updater* updater = new Updater(UpdaterConfig::fromBuild()); // kept for the life of the process
    return *updater;
}

// Runs once per updater: a second call does nothing, even when the first found the updater
// unconfigured. When firstCheck is given, the caller decides when the first check runs by calling
// the function it receives; otherwise the check is queued for the event loop's next turn.
void Updater::start(const std::function<void(std::function<void()>)>& firstCheck) {
    if (m_started) return;
    m_started = true;
    if (!isConfigured()) return;
    m_timer.start();
    if (!automaticallyChecksForUpdates()) return;
    if (!firstCheck) {
        QTimer::singleShot(0, this, [this] { checkInBackground(); });
        return;
    }
    // The QPointer makes a late call harmless once the updater has been destroyed.
    firstCheck([updater = QPointer<Updater>(this)] {
        if (updater) updater->checkInBackground();
    });
}

bool Updater::automaticallyChecksForUpdates() const {
    // Unset means on: automatic checks default to true, while automatic downloads below default to
    // false.
    const QVariant stored = QSettings().value(kAutomaticChecksKey);
    return stored.isValid() ? stored.toString() == QLatin1String("true") : true;
}

void Updater::setAutomaticallyChecksForUpdates(bool value) { QSettings().setValue(kAutomaticChecksKey, value); }

bool Updater::automaticallyDownloadsUpdates() const {
    return QSettings().value(kAutomaticDownloadsKey).toString() == QLatin1String("true");
}

void Updater::setAutomaticallyDownloadsUpdates(bool value) { QSettings().setValue(kAutomaticDownloadsKey, value); }

QString Updater::installedVersionAwaitingRestart() const {
    // After an install, currentVersion moves to the new release while m_runningVersion keeps the
    // started one, so a difference means a new executable is on disk but not yet running.
    return m_config.currentVersion == m_runningVersion ? QString() : m_config.currentVersion;
}

bool Updater::isConfigured() const { return !m_config.feedUrl.isEmpty() && !m_config.publicKey.trimmed().isEmpty(); }

bool Updater::canCheckForUpdates() const { return isConfigured() && !m_busy; }

bool Updater::allowsAutomaticUpdates() const { return isConfigured() && !isSystemInstall(m_config.executablePath); }

void Updater::setBusy(bool busy) {
    // busyChanged is emitted on every call, even when the value does not change.
    m_busy = busy;
    emit busyChanged();
}

HttpRequest Updater::get(const QUrl& url, qint64 cap, int deadlineMs) const {
    HttpRequest request;
    request.url = url;
    request.transferTimeoutMs = m_config.transferTimeoutMs;
    request.userAgent = QStringLiteral("Norvelin/%1").arg(m_config.currentVersion);
    // The transfer time-out only sees silence: a server sending a byte now and then would keep the
    // updater busy for ever without an overall deadline.
    request.deadlineMs = deadlineMs;
    // A reply larger than its cap is stopped at once, without reading it into memory.
    request.maxBytes = cap;
    // Each redirect target must pass isAllowedUrl too, so a redirect cannot lead away from the
    // allowed schemes.
    request.followRedirect = [allowLoopbackHttp = m_config.allowLoopbackHttp](const QUrl& target) {
        return isAllowedUrl(target, allowLoopbackHttp);
    };
    return request;
}

namespace {
std::expected<QByteArray, UpdateError> replyBody(const HttpResponse& response) {
    // An oversized reply is reported as tooLarge even though it also did not succeed, because this
    // check comes first.
    if (response.tooLarge) return std::unexpected(UpdateError::tooLarge);
    if (!response.succeeded) return std::unexpected(UpdateError::network);
    return response.body;
}

// A 64-byte body is taken as the raw signature. Anything else is trimmed and decoded as base64, so
// an 88-character base64 text with a trailing newline also gives 64 bytes.
QByteArray decodeSignature(const QByteArray& body) {
    if (body.size() == 64) return body;
    return QByteArray::fromBase64(body.trimmed());
}
} // namespace

// A background check stays silent while another check or download runs, whereas a user-initiated
// one reports busy. An unconfigured updater reports failure in both cases.
void Updater::check(bool userInitiated) {
    if (!isConfigured()) {
        emit checkFailed(UpdateError::notConfigured, userInitiated);
        return;
    }
    if (m_busy) {
        if (userInitiated) emit checkFailed(UpdateError::busy, userInitiated);
        return;
    }
    QUrl signatureUrl = m_config.feedUrl;
    // The signature sits beside the feed: a path of /feed.json becomes /feed.json.sig, with host
    // and query kept, so it passes the same URL test.
    signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
    if (!isAllowedUrl(m_config.feedUrl, m_config.allowLoopbackHttp)) {
        emit checkFailed(UpdateError::insecureUrl, userInitiated);
        return;
    }
    // The updater stays busy from before the feed request until the signature reply arrives, so no
    // second check or download starts in between.
    setBusy(true);
    m_http.send(get(m_config.feedUrl, m_config.maxFeedBytes, m_config.feedDeadlineMs),
                [this, signatureUrl, userInitiated](const HttpResponse& feedResponse) {
        const auto feed = replyBody(feedResponse);
        if (!feed) {
            setBusy(false);
            emit checkFailed(feed.error(), userInitiated);
            return;
        }
        m_http.send(get(signatureUrl, m_config.maxSignatureBytes, m_config.feedDeadlineMs),
                    [this, feed = *feed, userInitiated](const HttpResponse& signatureResponse) {
            const auto signature = replyBody(signatureResponse);
            setBusy(false);
            if (!signature) {
                // A signature that cannot be fetched is reported as a bad signature, since the
                // feed cannot be used without one.
                emit checkFailed(signature.error() == UpdateError::network ? UpdateError::badSignature : signature.error(),
                                 userInitiated);
                return;
            }
            finishCheck(userInitiated, feed, *signature);
        });
    });
}

void Updater::finishCheck(bool userInitiated, const QByteArray& feed, const QByteArray& signature) {
    // Nothing in the feed is looked at before its signature holds.
    if (const auto verified = verifySignature(feed, decodeSignature(signature), m_config.publicKey); !verified) {
        Logger::shared().warning(QStringLiteral("Update feed signature rejected"));
        emit checkFailed(verified.error(), userInitiated);
        return;
    }
    const auto release = parseFeed(feed);
    if (!release) {
        emit checkFailed(release.error(), userInitiated);
        return;
    }
    // A release equal to or older than the configured current version is not offered.
    if (compareVersions(release->version, m_config.currentVersion) <= 0) {
        emit upToDate(userInitiated);
        return;
    }
    emit updateAvailable(*release, userInitiated);
    // Only background checks download on their own, and only with automatic downloads switched on
    // and an install that is not the system's.
    if (!userInitiated && automaticallyDownloadsUpdates() && allowsAutomaticUpdates()) downloadAndInstall(*release);
}

// The release is checked again here, apart from the checks at parse time: it must be newer, have a
// 32-byte hash and an allowed URL, and fit within the configured size cap.
void Updater::downloadAndInstall(const UpdateRelease& release) {
    if (!allowsAutomaticUpdates()) {
        emit installFailed(isConfigured() ? UpdateError::installNotAllowed : UpdateError::notConfigured);
        return;
    }
    if (m_busy) {
        emit installFailed(UpdateError::busy);
        return;
    }
    if (compareVersions(release.version, m_config.currentVersion) <= 0 || release.sha256.size() != 32) {
        emit installFailed(UpdateError::malformedFeed);
        return;
    }
    if (!isAllowedUrl(release.url, m_config.allowLoopbackHttp)) {
        emit installFailed(UpdateError::insecureUrl);
        return;
    }
    if (release.size > m_config.maxArtifactBytes) {
        emit installFailed(UpdateError::tooLarge);
        return;
    }
    // The download is shared with both callbacks, so its folder and file stay until the last copy
    // is gone; the UpdateDownload destructor then removes them.
    std::shared_ptr<UpdateDownload> download = UpdateDownload::make();
    if (!download || !download->open()) {
        emit installFailed(UpdateError::fileSystem);
        return;
    }
    QFile* file = &download->file();
    setBusy(true);
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto written = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);
    auto overrun = std::make_shared<bool>(false);
    HttpRequest request = get(release.url, release.size, m_config.downloadDeadlineMs);
    // Bytes are counted before hashing. Once more bytes arrive than the feed announced, returning
    // false stops the transfer and the outcome becomes a size mismatch. A short write stops it
    // too.
    request.receive = [download, file, hash, written, writeFailed, overrun, size = release.size](QByteArrayView chunk) {
        *written += chunk.size();
        if (*written > size) {
            *overrun = true;
            return false;
        }
        hash->addData(chunk);
        if (file->write(chunk.data(), chunk.size()) != chunk.size()) {
            *writeFailed = true;
            return false;
        }
        return true;
    };
    m_http.send(std::move(request), [this, download, file, hash, written, writeFailed, overrun,
                                     release](const HttpResponse& response) {
        // A failed flush counts as a write failure, so a file whose data did not all leave Qt's
        // buffer fails as fileSystem.
        if (!file->flush()) *writeFailed = true;
        file->close();
        setBusy(false);
        std::expected<void, UpdateError> outcome;
        // Errors are ranked: size overruns first, then write failures, network, a short body and
        // finally the hash. For example, a completed transfer of 100 bytes for a 120-byte release
        // gives sizeMismatch, not network.
        if (response.tooLarge || *overrun) outcome = std::unexpected(UpdateError::sizeMismatch);
        else if (*writeFailed) outcome = std::unexpected(UpdateError::fileSystem);
        else if (!response.succeeded) outcome = std::unexpected(UpdateError::network);
        else if (*written != release.size) outcome = std::unexpected(UpdateError::sizeMismatch);
        else if (hash->result() != release.sha256) outcome = std::unexpected(UpdateError::hashMismatch);
        else outcome = install(file->fileName(), release);
        // The file on disk is now that release: later checks must not offer or fetch it again.
        if (outcome) m_config.currentVersion = release.version;
        if (outcome) emit installed(release.version);
        else emit installFailed(outcome.error());
    });
}

// Delegates to UpdateDownload; the count is of download files removed, not of folders.
int Updater::removeAbandonedDownloads() { return UpdateDownload::removeAbandoned(); }

namespace {

// Size and SHA-256 of what an open file holds, read back from its start.
DurableWriteResult holdsRelease(int fd, const UpdateRelease& release) {
    // Reads from offset 0, wherever the write left the file position.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(DurableWriteError::refused(QStringLiteral("cannot read back")));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Uses a 1 MiB buffer; a read interrupted by a signal is retried.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(DurableWriteError::refused(QStringLiteral("cannot read back")));
        if (n == 0) break;
        total += n;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    // This checks what reached the file, not what was downloaded, so a copy that differs never
    // replaces the executable.
    if (total != release.size || hash.result() != release.sha256)
        return std::unexpected(DurableWriteError::refused(QStringLiteral("the written file is not the release")));
    return {};
}

} // namespace

std::expected<void, UpdateError> Updater::install(const QString& downloadedFile, const UpdateRelease& release) {
    // Refused here as well, whatever the caller checked before.
    if (isSystemInstall(m_config.executablePath)) return std::unexpected(UpdateError::installNotAllowed);
    QFile source(downloadedFile);
    if (!source.open(QIODevice::ReadOnly)) return std::unexpected(UpdateError::fileSystem);
    // Written beside the executable and checked before the rename: anything short of the whole,
    // verified release leaves the old executable in place. The file grows under a name recorded in the
    // data folder, so the start after a kill removes it (up to the release's size), and nothing else.
    const auto pending = PendingOutputFile::create(PendingOutputFile::temporaryPathFor(m_config.executablePath));
    if (!pending) {
        Logger::shared().warning(QStringLiteral("The update could not be installed: ") + pending.error().description());
        return std::unexpected(UpdateError::fileSystem);
    }
    // The first function copies the download into the pending file in 1 MiB chunks and marks it
    // executable; the second reads the file back through holdsRelease.
    const auto written = replaceDurably(
        (*pending)->fd(), (*pending)->path(), m_config.executablePath,
        [&source](int fd) -> DurableWriteResult {
            while (!source.atEnd()) {
                const QByteArray chunk = source.read(1 << 20);
                // A read that returns nothing before the end is a read error, reported with the
                // file's error text.
                if (chunk.isEmpty()) return std::unexpected(DurableWriteError::refused(source.errorString()));
                if (auto done = writeAllDurably(fd, chunk.constData(), chunk.size()); !done) return done;
            }
            ::fchmod(fd, 0755);
            return {};
        },
        [&release](int fd) { return holdsRelease(fd, release); });
    if (!written) {
        Logger::shared().warning(QStringLiteral("The update could not be installed: ") + written.error().description());
        return std::unexpected(UpdateError::fileSystem);
    }
    return {};
}

} // namespace norvelin
