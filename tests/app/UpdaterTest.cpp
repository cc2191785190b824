/*
 * Tests the updater end to end against local servers: version ordering, URL and install-location
 * rules, feed parsing and Ed25519 signature checks, then whole check-and-install runs observed
 * through Updater's signals. The fixture writes an old executable into a temporary folder and
 * serves the new artifact from a loopback HTTP server. It builds an UpdaterConfig aimed at that
 * server and a fresh key, so each test publishes a feed and its signature, calls checkForUpdates
 * or downloadAndInstall, and waits with QSignalSpy for updateAvailable, upToDate, checkFailed,
 * installed or installFailed. Other tests use a raw-socket endless server and a trickling server
 * to check size and deadline limits, a child test process to check start-up removal of leftover
 * download folders, and the app's About page for layout and the installed-version note. QSettings
 * is cleared around each fixture test because the updater's preferences are kept there.
 */
#include "ShellFakes.h"

#include "app/AboutState.h"
#include "app/AboutView.h"
#include "app/GlobalMenuState.h"
#include "app/MenuView.h"
#include "app/NorvelinApp.h"
#include "app/RootView.h"
#include "app/LeftoverCleanup.h"
#include "app/UpdateDownload.h"
#include "app/Updater.h"
#include "foundation/DurableFile.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "support/HeldAudioSink.h"
#include "support/HttpsLoopback.h"
#include "support/OwnTemporaryFolder.h"
#include "support/SmallFilesystem.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace norvelin;

namespace {

// An Ed25519 key made for the test run.
class TestKey {
public:
    // Generates a new Ed25519 key pair through OpenSSL's EVP keygen. Each instance has its own
    // key, so a second TestKey signs differently; the wrong-key cases rely on this.
    TestKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                         &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY* raw = nullptr;
        EVP_PKEY_keygen(ctx.get(), &raw);
        m_key.reset(raw);
    }
    // Produces the public half in the form UpdaterConfig::publicKey takes: DER
    // SubjectPublicKeyInfo from i2d_PUBKEY, encoded as base64.
    QByteArray publicKeyBase64() const {
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(m_key.get(), &der);
        // The bytes are copied into the QByteArray before OPENSSL_free releases the buffer
        // i2d_PUBKEY allocated into der.
        QByteArray out(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
        return out.toBase64();
    }
    // Ed25519 signs the message in one pass with no separate digest, so DigestSignInit gets a null
    // digest type and DigestSign takes the whole message. The result is returned as raw bytes, not
    // base64.
    QByteArray sign(const QByteArray& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        // An Ed25519 signature is 64 bytes, hence the fixed buffer and length.
        size_t length = 64;
        QByteArray signature(64, '\0');
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), message.size());
        return signature;
    }

private:
    // Owns the key and frees it with EVP_PKEY_free; it is null until the constructor fills it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

// A loopback HTTP/1.0 server answering GET with fixed bodies by path.
class LoopbackServer : public QTcpServer {
public:
    // Listens on a port the system picks on localhost; url() reads it back through serverPort().
    LoopbackServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every queued connection in one signal, since several may be pending when
            // newConnection fires.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // The path is the second space-separated token of the request line, e.g. "GET
                    // /feed.json HTTP/1.1" gives "/feed.json"; a request with no space gives an
                    // empty path, which matches nothing and gets 404.
                    const QByteArray path = request.split(' ').value(1);
                    // Every path asked for is recorded so tests can assert which URLs the updater
                    // did or did not fetch.
                    requests << QString::fromLatin1(path);
                    // Redirects are looked up before bodies, so a path present in both is answered
                    // with a 302.
                    if (redirects.contains(path)) {
                        socket->write("HTTP/1.0 302 Found\r\nLocation: " + redirects.value(path).toEncoded()
                                      + "\r\nContent-Length: 0\r\n\r\n");
                    } else if (!bodies.contains(path)) {
                        // An unknown path gets 404, which is how a missing ".sig" is served in the
                        // missing-signature test.
                        socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    } else {
                        const QByteArray body = bodies.value(path);
                        socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
                        socket->write(body);
                    }
                    // HTTP/1.0 with Content-Length and then a close: each connection serves
                    // exactly one request.
                    socket->disconnectFromHost();
                });
                // The socket deletes itself once the client side has disconnected.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    // Response bodies keyed by exact request path; tests add and replace entries between cases.
    QHash<QByteArray, QByteArray> bodies;
    QHash<QByteArray, QUrl> redirects; // answered with 302 to the URL
    // Paths in arrival order; tests clear it when they need per-case counts.
    QStringList requests;
};

// Builds the feed JSON the updater parses: version, download url, size as a JSON number, the
// artifact's SHA-256 as 64 lowercase hex characters, and notes. Compact output keeps the bytes
// deterministic, so the signature made over them matches what the server serves.
QByteArray feedFor(const QString& version, const QUrl& url, const QByteArray& artifact) {
    QJsonObject object{{"version", version},
                       {"url", url.toString()},
                       {"size", static_cast<double>(artifact.size())},
                       {"sha256", QString::fromLatin1(QCryptographicHash::hash(artifact, QCryptographicHash::Sha256).toHex())},
                       {"notes", "Correções"}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each test gets a new key, a new loopback server with the artifact at "/norvelin-0.2.0", and an
// old executable in its own temporary folder.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears stored updater preferences so automatic-check and automatic-download settings
        // changed by an earlier test do not carry over.
        QSettings().clear();
        ASSERT_TRUE(folder.isValid());
        executable = folder.filePath("norvelin");
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old binary");
        // 11 bytes of "new binary " plus 4096 'x' makes a 4107-byte artifact, large enough that
        // truncated and extended copies differ in size.
        artifact = QByteArray("new binary ") + QByteArray(4096, 'x');
        server.bodies["/norvelin-0.2.0"] = artifact;
    }
    void TearDown() override { QSettings().clear(); }

    UpdaterConfig config() const {
        UpdaterConfig c;
        c.feedUrl = server.url("/feed.json");
        c.publicKey = key.publicKeyBase64();
        c.currentVersion = "0.1.0";
        c.executablePath = executable;
        c.allowLoopbackHttp = true;
        return c;
    }
    // The signature is served at the feed path plus ".sig", the location the updater fetches it
    // from in these tests.
    void publish(const QByteArray& feed, const QByteArray& signature) {
        server.bodies["/feed.json"] = feed;
        server.bodies["/feed.json.sig"] = signature;
    }

    TestKey key;
    LoopbackServer server;
    QTemporaryDir folder;
    QString executable;
    QByteArray artifact;
};

// Version parts compare as numbers rather than text and missing trailing parts count as zero:
// "1.10" beats "1.9", "2" is below "10", and "0.1.0" equals "0.1". The result is -1, 0 or 1.
TEST(UpdaterRules, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {{"1.10", "1.9", 1}, {"0.1.0", "0.1", 0}, {"0.1.0", "0.1.1", -1}, {"2", "10", -1}, {"1.0.0", "1.0.0", 0}};
    for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// https is allowed regardless of the flag; plain http only with the loopback allowance and only to
// a loopback host; a file URL never. Executables under /usr/bin and /usr/local/bin count as system
// installs, one in a home folder does not.
TEST(UpdaterRules, UrlsAndInstallKinds) {
    EXPECT_TRUE(isAllowedUrl(QUrl("https://example.org/feed.json"), false));
    EXPECT_FALSE(isAllowedUrl(QUrl("http://example.org/feed.json"), false));
    EXPECT_FALSE(isAllowedUrl(QUrl("http://127.0.0.1:80/feed.json"), false));
    EXPECT_TRUE(isAllowedUrl(QUrl("http://127.0.0.1:80/feed.json"), true));
    EXPECT_FALSE(isAllowedUrl(QUrl("http://example.org/feed.json"), true));
    EXPECT_FALSE(isAllowedUrl(QUrl("file:///etc/passwd"), true));
    EXPECT_TRUE(isSystemInstall("/usr/bin/norvelin"));
    EXPECT_TRUE(isSystemInstall("/usr/local/bin/norvelin"));
    EXPECT_FALSE(isSystemInstall("/home/ana/Apps/norvelin"));
}

TEST(UpdaterRules, FeedParsing) {
    const QByteArray good = feedFor("1.2.3", QUrl("https://example.org/n"), "abc");
    const auto release = parseFeed(good);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.2.3");
    EXPECT_EQ(release->size, 3);
    // The hex digest in the feed is decoded to its 32 raw bytes.
    EXPECT_EQ(release->sha256.size(), 32);
    // Each of these gives malformedFeed: text that isn't JSON, a JSON array, a version with a
    // non-numeric part, a size of zero, a fractional size, and a sha256 that is not 64 hex
    // characters.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[]"),
                                  QByteArray(R"({"version":"1.x","url":"https://e/n","size":3,"sha256":")") + QByteArray(64, 'a') + "\"}",
                                  QByteArray(R"({"version":"1.2","url":"https://e/n","size":0,"sha256":")") + QByteArray(64, 'a') + "\"}",
                                  QByteArray(R"({"version":"1.2","url":"https://e/n","size":3.5,"sha256":")") + QByteArray(64, 'a') + "\"}",
                                  QByteArray(R"({"version":"1.2","url":"https://e/n","size":3,"sha256":"abcd"})")})
        EXPECT_EQ(parseFeed(bad).error(), UpdateError::malformedFeed) << bad.constData();
}

TEST(UpdaterRules, SignatureChecks) {
    TestKey key, otherKey;
    const QByteArray feed = feedFor("1.0", QUrl("https://example.org/n"), "abc");
    const QByteArray signature = key.sign(feed);
    EXPECT_TRUE(verifySignature(feed, signature, key.publicKeyBase64()));
    QByteArray flipped = feed;
    // Flips the lowest bit of one byte of the signed message, so the signature no longer covers
    // it.
    flipped[5] = flipped[5] ^ 1;
    EXPECT_EQ(verifySignature(flipped, signature, key.publicKeyBase64()).error(), UpdateError::badSignature);
    EXPECT_EQ(verifySignature(feed, signature, otherKey.publicKeyBase64()).error(), UpdateError::badSignature);
    // A 63-byte signature, one byte short of Ed25519's 64, is refused as badSignature rather than
    // as a format error.
    EXPECT_EQ(verifySignature(feed, signature.left(63), key.publicKeyBase64()).error(), UpdateError::badSignature);
    // A public key that is empty or cannot be used yields notConfigured, which is distinct from a
    // signature that fails to verify.
    EXPECT_EQ(verifySignature(feed, signature, "").error(), UpdateError::notConfigured);
    EXPECT_EQ(verifySignature(feed, signature, "bm90IGEga2V5").error(), UpdateError::notConfigured);
}

TEST_F(UpdaterTest, FindsANewerSignedReleaseAndInstallsIt) {
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed).toBase64());
    Updater updater(config());
    // Able to check because the feed URL and key are set and no check is running yet.
    EXPECT_TRUE(updater.canCheckForUpdates());
    // Automatic updates are allowed because the executable lives in a temporary folder, not a
    // system path.
    EXPECT_TRUE(updater.allowsAutomaticUpdates());
    QSignalSpy available(&updater, &Updater::updateAvailable);
    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates()); // busy while the check runs
    ASSERT_TRUE(available.wait(test::kPatientMs));
    // updateAvailable carries the release and a flag; the flag is true here for a check the user
    // started and false for background checks.
    const auto release = available.at(0).at(0).value<UpdateRelease>();
    EXPECT_EQ(release.version, "0.2.0");
    EXPECT_TRUE(available.at(0).at(1).toBool());

    QSignalSpy installed(&updater, &Updater::installed);
    updater.downloadAndInstall(release);
    ASSERT_TRUE(installed.wait(test::kPatientMs));
    QFile file(executable);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), artifact);
    // The installed file must keep its execute permission, not only the new bytes.
    EXPECT_TRUE(QFileInfo(executable).isExecutable());

    // The same feed, checked again before a restart, offers nothing.
    QSignalSpy upToDate(&updater, &Updater::upToDate);
    // The same signed feed is still served, yet after the install this check answers upToDate and
    // no second offer is made.
    updater.checkForUpdates();
    ASSERT_TRUE(upToDate.wait(test::kPatientMs));
    EXPECT_EQ(available.size(), 1);
}

// A redirect takes the updater only where its feed may be: never from https to plain http, and over
// plain http (allowed here for tests) never away from this machine. The feed a refused redirect
// points at is never asked for; one that stays within the rules is followed.
TEST_F(UpdaterTest, RedirectsNeverLeadFromHttpsToHttpNorAwayOverHttp) {
    // An HTTPS server on loopback from the test support code; whyNot() tells why it could not
    // start.
    test::HttpsLoopbackServer secure;
    ASSERT_TRUE(secure.start()) << secure.whyNot().toStdString();
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed).toBase64());
    // The https feed answers with a redirect to the plain-http feed on the other server.
    secure.answers["/feed.json"] = test::HttpsLoopbackServer::redirect(server.url("/feed.json"));
    // Raw response text: the signature is served directly over https, so only the feed's redirect
    // is in question.
    secure.answers["/feed.json.sig"] = "HTTP/1.0 200 OK\r\n\r\n" + key.sign(feed).toBase64();
    // 0.0.0.0 reaches this machine's servers, yet it is no loopback address.
    QUrl elsewhere = server.url("/feed.json");
    elsewhere.setHost(QStringLiteral("0.0.0.0"));
    // Two plain-http redirects: one to a host that isn't loopback, one back to the same loopback
    // server.
    server.redirects["/away/feed.json"] = elsewhere;
    server.redirects["/here/feed.json"] = server.url("/feed.json");
    // Signatures are served next to both redirecting feed paths, so only the redirect can decide
    // each case.
    server.bodies["/away/feed.json.sig"] = key.sign(feed).toBase64();
    server.bodies["/here/feed.json.sig"] = key.sign(feed).toBase64();
    struct Case {
        const char* name;
        QUrl feedUrl;
        bool followed;
    };
    const Case cases[] = {
        {"https to plain http", secure.url("/feed.json"), false},
        {"plain http away from this machine", server.url("/away/feed.json"), false},
        {"plain http within this machine", server.url("/here/feed.json"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that the presence of "/feed.json" shows whether this case's redirect
        // was followed.
        server.requests.clear();
        UpdaterConfig redirected = config();
        redirected.feedUrl = c.feedUrl;
        Updater updater(redirected);
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates();
        // Waits for whichever signal ends the check, since refused cases fail and followed cases
        // offer.
        ASSERT_TRUE(test::waitFor([&] { return available.size() + failed.size() > 0; })) << "the check never ended";
        // A refused redirect must not even request the target feed; a followed one reaches
        // "/feed.json" on the plain server.
        EXPECT_EQ(server.requests.contains("/feed.json"), c.followed) << server.requests.join(' ').toStdString();
        EXPECT_EQ(available.size(), c.followed ? 1 : 0);
        if (!c.followed) {
            ASSERT_EQ(failed.size(), 1);
            // A refused redirect surfaces as a network error.
            EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::network);
        }
    }
}

// One case of a feed check: the published version, how the signature is spoiled, and the error
// expected if any.
struct CheckCase {
    const char* name;
    QString version;
    bool corruptSignature;
    bool wrongKey;
    // Empty means the check should end with upToDate.
    std::optional<UpdateError> expectedError; // none: up to date
};

TEST_F(UpdaterTest, RefusesBadSignaturesAndOldVersions) {
    // Equal and older versions are not errors, they report up to date; a spoiled signature or
    // another key's signature fails with badSignature before any offer.
    const CheckCase cases[] = {
        {"same version", "0.1.0", false, false, std::nullopt},
        {"downgrade", "0.0.9", false, false, std::nullopt},
        {"flipped signature", "0.2.0", true, false, UpdateError::badSignature},
        {"another key", "0.2.0", false, true, UpdateError::badSignature},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray feed = feedFor(c.version, server.url("/norvelin-0.2.0"), artifact);
        // A temporary TestKey signs with a key the updater doesn't know.
        QByteArray signature = c.wrongKey ? TestKey().sign(feed) : key.sign(feed);
        // Flipping one bit of the first signature byte is enough to break verification.
        if (c.corruptSignature) signature[0] = signature[0] ^ 0x40;
        publish(feed, signature);
        Updater updater(config());
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy upToDate(&updater, &Updater::upToDate);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates();
        if (c.expectedError) {
            ASSERT_TRUE(failed.wait(test::kPatientMs));
            EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), *c.expectedError);
        } else {
            ASSERT_TRUE(upToDate.wait(test::kPatientMs));
        }
        // No case may produce an offer, whatever signal ended it.
        EXPECT_EQ(available.count(), 0);
    }
}

TEST_F(UpdaterTest, MissingSignatureAndOversizedFeedAreRefused) {
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    // The ".sig" path then gets 404, and a missing signature is reported as badSignature.
    server.bodies["/feed.json"] = feed; // no .sig published
    {
        Updater updater(config());
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates();
        ASSERT_TRUE(failed.wait(test::kPatientMs));
        EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::badSignature);
    }
    {
        UpdaterConfig small = config();
        // The compact feed is far over 16 bytes, so the check stops with tooLarge.
        small.maxFeedBytes = 16;
        Updater updater(small);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates();
        ASSERT_TRUE(failed.wait(test::kPatientMs));
        EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::tooLarge);
    }
}

TEST_F(UpdaterTest, PlainHttpFeedIsRefusedWithoutTheTestAllowance) {
    UpdaterConfig insecure = config();
    insecure.allowLoopbackHttp = false;
    Updater updater(insecure);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    updater.checkForUpdates();
    // The count is read without waiting: the refusal is reported synchronously inside
    // checkForUpdates.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::insecureUrl);
    // The server was never contacted.
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(UpdaterTest, DownloadThatDoesNotMatchTheSignedFeedIsNotInstalled) {
    struct Case {
        const char* name;
        QByteArray served;
        UpdateError expected;
    };
    // The feed always describes the real artifact while the server serves other bytes. "altered"
    // keeps the 4107-byte length but changes one character, so only the hash differs; longer and
    // shorter copies report sizeMismatch even though their hashes differ too.
    const Case cases[] = {
        {"altered", QByteArray("new binarY ") + QByteArray(4096, 'x'), UpdateError::hashMismatch},
        {"longer", artifact + "tail", UpdateError::sizeMismatch},
        {"shorter", artifact.left(100), UpdateError::sizeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.bodies["/norvelin-0.2.0"] = c.served;
        Updater updater(config());
        const auto release = parseFeed(feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact));
        ASSERT_TRUE(release);
        QSignalSpy failed(&updater, &Updater::installFailed);
        updater.downloadAndInstall(*release);
        ASSERT_TRUE(failed.wait(test::kPatientMs));
        EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), c.expected);
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // After any failure the old executable is left untouched.
        EXPECT_EQ(file.readAll(), "old binary");
    }
}

TEST_F(UpdaterTest, SystemInstallOnlyNotifies) {
    UpdaterConfig system = config();
    // A path under /usr/bin makes this a system install.
    system.executablePath = "/usr/bin/norvelin";
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed));
    Updater updater(system);
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    // Automatic downloads are switched on to show that they don't override the system-install
    // rule.
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy available(&updater, &Updater::updateAvailable);
    QSignalSpy failed(&updater, &Updater::installFailed);
    updater.checkInBackground();
    ASSERT_TRUE(available.wait(test::kPatientMs));
    // The background check still offers the release, with the flag false.
    EXPECT_FALSE(available.at(0).at(1).toBool());
    updater.downloadAndInstall(available.at(0).at(0).value<UpdateRelease>());
    // The refusal is synchronous and no download is requested.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::installNotAllowed);
    EXPECT_FALSE(server.requests.contains("/norvelin-0.2.0"));
}

TEST_F(UpdaterTest, StartChecksAtOnceWhenAutomaticChecksAreOn) {
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed));
    Updater updater(config());
    QSignalSpy available(&updater, &Updater::updateAvailable);
    // start() checks at once when automatic checks are on, the default after QSettings is cleared.
    updater.start();
    ASSERT_TRUE(available.wait(test::kPatientMs));

    // The setting is kept in QSettings, so a second Updater made afterwards reads it and starts
    // without checking.
    updater.setAutomaticallyChecksForUpdates(false);
    Updater quiet(config());
    QSignalSpy none(&quiet, &Updater::updateAvailable);
    quiet.start();
    // One pass of the event loop gives a check started at once its chance to go out; none does.
    QCoreApplication::processEvents();
    EXPECT_TRUE(quiet.isStarted());
    EXPECT_EQ(none.count(), 0);
}

// The app's start-up check waits for the window's first frame: before it, nothing may wait for the
// network or the loading of its library.
TEST_F(UpdaterTest, TheAppsFirstCheckWaitsForItsFirstFrame) {
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed));
    Updater updater(config());
    QSignalSpy available(&updater, &Updater::updateAvailable);
    auto scripted = std::make_unique<norvelin::test::ScriptedDialogs>();
    norvelin::test::ScriptedDialogs& dialogs = *scripted;
    dialogs.alertAnswers = {1}; // "later" to the offer
    NorvelinApp app(NorvelinApp::Parts{std::make_unique<norvelin::test::FakeBackend>(), std::move(scripted),
                                       std::make_unique<norvelin::test::RecordingRevealer>(), &updater});
    // Constructing the app starts the updater, but the first check waits.
    EXPECT_TRUE(updater.isStarted());
    // A fixed wait on purpose: no check goes out in the turns of the event loop where one made at once would.
    QTest::qWait(300);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(available.count(), 0);

    // Showing the window draws the first frame, after which the start-up check goes out.
    app.showWindow();
    // The offer may already have been emitted while showWindow ran, so the count is checked before
    // waiting.
    ASSERT_TRUE(available.count() > 0 || available.wait(test::kPatientMs));
    EXPECT_FALSE(available.at(0).at(1).toBool()); // a background check
    EXPECT_TRUE(server.requests.contains("/feed.json"));
    EXPECT_EQ(dialogs.alerts.size(), 1); // the offer
}

TEST_F(UpdaterTest, UnconfiguredUpdaterCannotCheck) {
    // No feed URL and no public key: the updater can neither check nor update automatically.
    UpdaterConfig empty;
    empty.currentVersion = "0.1.0";
    empty.executablePath = executable;
    Updater updater(empty);
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
}

TEST_F(UpdaterTest, AboutStateMirrorsTheUpdaterSettings) {
    Updater updater(config());
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setAutomaticallyDownloadsUpdates(true);
    AboutState about(updater);
    // Constructing AboutState starts the updater.
    EXPECT_TRUE(updater.isStarted());
    EXPECT_TRUE(about.automaticallyCheckUpdates());
    EXPECT_TRUE(about.automaticallyDownloadsUpdates());

    about.setAutomaticallyCheckUpdates(false); // also turns downloads off
    EXPECT_FALSE(about.automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());

    about.setAutomaticallyCheckUpdates(true); // downloads stay off
    EXPECT_FALSE(about.automaticallyDownloadsUpdates());

    about.setAutomaticallyCheckUpdates(false);
    about.setAutomaticallyDownloadsUpdates(true); // possible while checks are off
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
}

} // namespace

namespace {

TEST_F(UpdaterTest, BackgroundFindInstallsWhenAutomaticDownloadsAreOn) {
    // A version above 0.1.0 with the artifact at the fixture's path; the URL path need not match
    // the version.
    const QByteArray feed = feedFor("0.3.1", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed));
    Updater updater(config());
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy installed(&updater, &Updater::installed);
    // A background check that finds a newer release installs it without an offer when automatic
    // downloads are on.
    updater.checkInBackground();
    ASSERT_TRUE(installed.wait(test::kPatientMs));
    // installed carries the installed version as a string.
    EXPECT_EQ(installed.at(0).at(0).toString(), "0.3.1");
    QFile file(executable);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), artifact);
}

TEST_F(UpdaterTest, DownloadFolderIsPrivate) {
    // The release's file is written in a folder only the user can enter, removed afterwards.
    const QDir temp = QDir::temp();
    // Folders that existed before the test are excluded, so only this run's downloads are
    // inspected.
    const QStringList before = temp.entryList({"norvelin-update-*"}, QDir::Dirs);
    Updater updater(config());
    auto release = parseFeed(feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact));
    ASSERT_TRUE(release);
    // Other test processes may download at the same time: every new folder must be private.
    QFile::Permissions seen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QStringList created;
    // Sampled when the download connects to the server, by which point the test expects the
    // download folder to exist.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        for (const QString& name : temp.entryList({"norvelin-update-*"}, QDir::Dirs)) {
            if (before.contains(name)) continue;
            created << name;
            seen |= QFileInfo(temp.filePath(name)).permissions();
        }
    });
    QSignalSpy installed(&updater, &Updater::installed);
    updater.downloadAndInstall(*release);
    ASSERT_TRUE(installed.wait(test::kPatientMs));
    // Masks the accumulated permissions down to group and other bits, which must all be clear.
    EXPECT_EQ(seen & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::ExeOther),
              QFile::Permissions());
    EXPECT_FALSE(created.isEmpty());
    // The folder is removed after the install, possibly a little later, so its absence is polled
    // for.
    EXPECT_TRUE(test::waitFor([&] {
        return std::none_of(created.begin(), created.end(), [&](const QString& name) { return temp.exists(name); });
    })) << "a temporary file stays";

}

} // namespace

TEST_F(UpdaterTest, InstallOnAFullDiskKeepsTheOldExecutable) {
    // A small mounted filesystem the test can fill; the test is skipped where it cannot be
    // mounted.
    test::SmallFilesystem disk;
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    executable = disk.path("norvelin");
    {
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old binary");
    }
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Filling the disk leaves no room to write the 4107-byte download or its replacement.
    ASSERT_TRUE(disk.fill());
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed).toBase64());
    Updater updater(config());
    QSignalSpy available(&updater, &Updater::updateAvailable);
    updater.checkForUpdates();
    ASSERT_TRUE(available.wait(test::kPatientMs));
    QSignalSpy failed(&updater, &Updater::installFailed);
    QSignalSpy installed(&updater, &Updater::installed);
    updater.downloadAndInstall(available.at(0).at(0).value<UpdateRelease>());
    ASSERT_TRUE(failed.wait(test::kPatientMs));
    // Running out of space is reported as fileSystem and the install signal never fires.
    EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::fileSystem);
    EXPECT_TRUE(installed.isEmpty());
    QFile file(executable);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old binary");
    EXPECT_EQ(disk.entries().size(), 2); // the filler and the executable: no temporary file stays
    // The version is still the old one: the release is offered again.
    updater.checkForUpdates();
    ASSERT_TRUE(available.wait(test::kPatientMs));
    EXPECT_EQ(available.size(), 2);
}

TEST_F(UpdaterTest, ATricklingServerMeetsTheOverallDeadline) {
    // One byte now and then never trips the inactivity time-out; the deadline ends the transfer.
    QTcpServer trickle;
    // A bare QTcpServer, so the response can be written a byte at a time.
    ASSERT_TRUE(trickle.listen(QHostAddress::LocalHost));
    QTimer drip;
    // QPointer so sockets that were deleted after a disconnect are skipped by the timer.
    QList<QPointer<QTcpSocket>> sockets;
    QObject::connect(&trickle, &QTcpServer::newConnection, &trickle, [&] {
        while (QTcpSocket* socket = trickle.nextPendingConnection()) {
            // Promises 100000 bytes that never all arrive.
            socket->write("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
            sockets << socket;
        }
    });
    QObject::connect(&drip, &QTimer::timeout, &trickle, [&] {
        for (const auto& socket : sockets)
            if (socket) socket->write("x");
    });
    // One byte every 200 ms: the connection never goes quiet long enough for an inactivity
    // time-out, so only the 1500 ms overall deadline can end it, after about seven bytes.
    drip.start(200);
    UpdaterConfig c = config();
    c.feedUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(trickle.serverPort()));
    c.feedDeadlineMs = 1500;
    Updater updater(c);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    updater.checkForUpdates();
    ASSERT_TRUE(failed.wait(test::kPatientMs));
    EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::network);
    // After the failure the updater is idle again and can check.
    EXPECT_TRUE(updater.canCheckForUpdates());
}

namespace {

// A loopback server on a thread of its own that answers one request with a body that never ends,
// writing as fast as the client takes it, and counts the bytes it got to send.
class EndlessServer {
public:
    // Uses POSIX sockets on its own thread, unlike the Qt servers, so it keeps sending while the
    // test thread is asleep. Binding to port zero lets the kernel pick a port, which getsockname
    // reads back; if any step fails, m_port stays zero and no thread starts.
    EndlessServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Sets the stop flag and shuts the listener down so a pending accept4 returns, then joins the
    // thread before closing the socket.
    ~EndlessServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/norvelin-0.2.0").arg(m_port)); }
    bool isRequested() const { return m_requested; }
    // Starts the answer.
    void go() { m_go = true; }
    // The client takes nothing more: no byte could be sent for a second.
    bool isStalled() const { return m_stalled; }
    // Once the client has closed the connection.
    bool isDone() const { return m_done; }
    qint64 sent() const { return m_sent; }

private:
    // Serves one connection, non-blocking so sends return EAGAIN instead of waiting when the
    // client stops reading.
    void serve() {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) return;
        pollfd request{connection, POLLIN, 0};
        char bytes[4096];
        // Waits up to 20 seconds for the request; without one it closes and ends without marking
        // done.
        if (::poll(&request, 1, 20000) != 1 || ::recv(connection, bytes, sizeof bytes, 0) <= 0) return (void)::close(connection);
        m_requested = true;
        while (!m_go && !m_stop) std::this_thread::yield();
        // No Content-Length: under HTTP/1.0 the body runs until the connection closes, so it has
        // no end.
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        (void)!::send(connection, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray chunk(64 * 1024, 'x');
        while (!m_stop) {
            pollfd writable{connection, POLLOUT, 0};
            // A full second with no room to write means the client has stopped reading; the flag
            // is set and writing keeps being tried.
            if (::poll(&writable, 1, 1000) == 0) {
                m_stalled = true;
                continue;
            }
            const ssize_t n = ::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            // EAGAIN only means the socket buffer filled between poll and send; any other error,
            // or sending nothing, ends the loop, e.g. once the client has closed.
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            m_sent += n;
        }
        ::close(connection);
        m_done = true;
    }

    // Listening socket; closed only in the destructor.
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    // Bytes the kernel accepted, read from the test thread while the server thread adds to it.
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_go{false};
};

} // namespace

// A release announced as 4 KB served as a body without end: the download reads no further than a
// small buffer ahead of the updater, which stops at the announced size, even while the GUI thread is
// busy; the release is not installed.
TEST_F(UpdaterTest, AnEndlessDownloadStopsAtTheAnnouncedSize) {
    // 64 << 20 is 67108864 bytes, many times the 4107-byte announced size; reaching it would mean
    // the body was read far past the announced size.
    constexpr qint64 kFar = qint64(64) << 20;
    EndlessServer endless;
    Updater updater(config());
    auto release = parseFeed(feedFor("0.2.0", endless.url(), artifact));
    ASSERT_TRUE(release);
    QSignalSpy failed(&updater, &Updater::installFailed);
    // The release points at the endless server but announces the 4107-byte artifact's size and
    // hash.
    updater.downloadAndInstall(*release);
    ASSERT_TRUE(test::waitFor([&] { return endless.isRequested(); })) << "the download was never asked for";
    // The GUI thread busy elsewhere while the body comes: it is read on only until the reading stops by itself.
    endless.go();
    QDeadlineTimer busy(test::kPatientMs);
    while (!endless.isStalled() && !endless.isDone() && endless.sent() < kFar && !busy.hasExpired()) QThread::msleep(10);
    EXPECT_LT(endless.sent(), kFar);
    // The failure may already have arrived during the sleep loop, so the spy is checked before
    // waiting.
    ASSERT_TRUE(!failed.isEmpty() || failed.wait(test::kPatientMs));
    EXPECT_EQ(failed.at(0).at(0).value<UpdateError>(), UpdateError::sizeMismatch);
    EXPECT_TRUE(test::waitFor([&] { return endless.isDone(); })) << "the download never ended";
    // Checked again after the connection closed, so no late reading pushed the total up.
    EXPECT_LT(endless.sent(), kFar);
    QFile file(executable);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old binary");
}

// A download a killed run left in the temporary folder goes at the next start; one still being written
// (by an instance of another data folder) stays, and a link is never followed.
TEST(UpdaterDownloads, AKilledRunsDownloadIsRemovedAtTheNextStart) {
    QTemporaryDir data, target;
    // The temporary folder the clean-up scans; at() builds paths inside it.
    const test::OwnTemporaryFolder temporary;
    auto at = [&](const QString& name) { return QDir(temporary.path()).filePath(name); };
    ASSERT_TRUE(QDir().mkpath(at("norvelin-update-Ab12Cd")));
    // An abandoned download: a closed 7-byte file in a folder with the download prefix.
    QFile abandoned(at("norvelin-update-Ab12Cd/download"));
    ASSERT_TRUE(abandoned.open(QIODevice::WriteOnly) && abandoned.write("partial") == 7);
    abandoned.close();
    ASSERT_TRUE(QDir().mkpath(at("norvelin-update-Zz99Yy")));
    QFile writing(at("norvelin-update-Zz99Yy/download"));
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    // This file stays open and marked, as a run still writing it would leave it.
    markAsBeingWritten(writing.handle());
    QFile kept(QDir(target.path()).filePath("download"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // A symbolic link with the download prefix points at another folder holding a "download" file.
    ASSERT_TRUE(QFile::link(target.path(), at("norvelin-update-Qq11Ww")));

    // Only the abandoned folder is removed, so the count is 1.
    EXPECT_EQ(LeftoverCleanup::removeLeftovers(data.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(at("norvelin-update-Ab12Cd")));
    EXPECT_TRUE(QFileInfo::exists(at("norvelin-update-Zz99Yy/download")));
    EXPECT_TRUE(QFileInfo::exists(QDir(target.path()).filePath("download")));
    // The link itself stays, and the file it points at is untouched.
    EXPECT_TRUE(QFileInfo(at("norvelin-update-Qq11Ww")).isSymLink());
}

// The child: a download of its own in the temporary folder it was given, held at the instant the parent
// names until the parent lets it go.
TEST(UpdaterDownloads, DISABLED_HeldAtAnInstant) {
    // The three variables come from the parent test: which moment to hold at, where to write the
    // folder's name, and which file releases it.
    const QString instant = qEnvironmentVariable("NORVELIN_TEST_DOWNLOAD_INSTANT");
    const QString mark = qEnvironmentVariable("NORVELIN_TEST_DOWNLOAD_MARK");
    const QString release = qEnvironmentVariable("NORVELIN_TEST_DOWNLOAD_RELEASE");
    std::unique_ptr<UpdateDownload> download = UpdateDownload::make();
    ASSERT_TRUE(download);
    const QString folder = download->folder();
    // At "made" only the folder exists; "written" also opens the file and flushes 7 bytes;
    // "finished" closes it as well.
    if (instant != "made") {
        ASSERT_TRUE(download->open());
        ASSERT_EQ(download->file().write("partial"), 7);
        ASSERT_TRUE(download->file().flush());
    }
    if (instant == "finished") download->file().close();
    // The mark, whole once it has its name.
    QFile told(mark + ".part");
    ASSERT_TRUE(told.open(QIODevice::WriteOnly) && told.write(QFile::encodeName(folder)) > 0);
    told.close();
    ASSERT_TRUE(QFile::rename(told.fileName(), mark));
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(release); })) << "never let go";
    // Dropping the download must remove its folder, checked on the next line.
    download.reset();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the download outlives its run";
}

// A download another run holds survives the start-up clean-up of an instance of another data folder at
// each instant of its life: its folder just made, its file being written, and written in full (checked
// and installed from its file); and goes with its run.
TEST(UpdaterDownloads, ADownloadAnotherRunHoldsSurvivesACleanUpAtEachInstant) {
    // One child run per moment in the download's life.
    for (const QString instant : {"made", "written", "finished"}) {
        SCOPED_TRACE(instant.toStdString());
        QTemporaryDir data, handshake;
        const test::OwnTemporaryFolder temporary;
        const QString mark = QDir(handshake.path()).filePath("held");
        const QString release = QDir(handshake.path()).filePath("release");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the child's temporary folder at the folder this test owns, where its download
        // folder is made.
        environment.insert("TMPDIR", temporary.path());
        environment.insert("NORVELIN_TEST_DOWNLOAD_INSTANT", instant);
        environment.insert("NORVELIN_TEST_DOWNLOAD_MARK", mark);
        environment.insert("NORVELIN_TEST_DOWNLOAD_RELEASE", release);
        QString folder;
        // Runs the disabled child test in its own process; the callback runs while it holds its
        // download and returns whether it was held.
        const test::ChildRun child = test::runDisabledTest(
            "UpdaterDownloads.DISABLED_HeldAtAnInstant", environment, test::kPatientMs, [&](QProcess& run, QByteArray& output) {
                // Stops waiting early if the child exits without writing the mark.
                const bool held = test::waitFor([&] { return QFile::exists(mark) || run.state() == QProcess::NotRunning; });
                output += run.readAllStandardOutput();
                QFile told(mark);
                if (!held || !told.open(QIODevice::ReadOnly)) {
                    ADD_FAILURE() << "the child never held its download:\n" << output.toStdString();
                    return false;
                }
                folder = QFile::decodeName(told.readAll());
                EXPECT_TRUE(folder.startsWith(temporary.path() + "/norvelin-update-")) << folder.toStdString();
                // The child's download, open or not, is counted as held by another run, so nothing
                // is removed.
                EXPECT_EQ(LeftoverCleanup::removeLeftovers(data.path()), 0);
                EXPECT_TRUE(QFileInfo(folder).isDir()) << "the clean-up took the folder";
                if (instant != "made") {
                    QFile file(QDir(folder).filePath("download"));
                    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == "partial") << "the clean-up took the file";
                }
                QFile letGo(release);
                // Creating the release file lets the child drop its download and finish.
                EXPECT_TRUE(letGo.open(QIODevice::WriteOnly));
                return true;
            });
        ASSERT_TRUE(child.ended) << "the child never ended:\n" << child.output.toStdString();
        EXPECT_EQ(child.code, 0) << child.output.toStdString();
        // Confirms the child actually ran its one disabled test rather than matching no test.
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << "the child ran no test:\n" << child.output.toStdString();
        // Gone with its run, nothing else left behind.
        EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

namespace {

// Why a label on the page does not show its whole text at its present size, or nothing when it does:
// a wrapped label needs the height its width asks for, a single line its whole width.
std::string cutLabels(QWidget* page) {
    std::string cut;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Hidden labels, empty labels and labels that show a picture are skipped.
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        const QRect room = label->contentsRect();
        // A wrapped label fits when its height is at least what its width needs; a single-line
        // label fits when its text's advance is within its contents width.
        const bool fits = label->wordWrap()
                              ? label->height() >= label->heightForWidth(label->width())
                              : label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
        // The label's right edge, mapped into the page, must also lie within the page's width.
        const bool inside = label->mapTo(page, QPoint(label->width(), 0)).x() <= page->width();
        if (!fits || !inside)
            cut += "\"" + label->text().toStdString() + "\" at " + std::to_string(label->width()) + "x" +
                   std::to_string(label->height()) + "; ";
    }
    return cut;
}

} // namespace

// The About page in the window at its smallest size, in Portuguese and English: no label is cut. After
// "Verificar atualizações..." installed 0.2.0, the page says that version is installed and is used from
// the next start, and checking again says the same instead of calling 0.1.0 the newest.
TEST_F(UpdaterTest, TheAboutPageFitsAndSaysAnInstalledVersionWaitsForARestart) {
    const QByteArray feed = feedFor("0.2.0", server.url("/norvelin-0.2.0"), artifact);
    publish(feed, key.sign(feed).toBase64());
    // Saved so the language can be restored after both passes.
    const AppLanguagePreference before = norvelin::GeneralState::shared().appLanguage();
    for (const AppLanguagePreference language : {AppLanguagePreference::ptBR, AppLanguagePreference::en}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        QSettings().clear();
        QSettings().setValue(Updater::kAutomaticChecksKey, false); // only the user's checks
        norvelin::GeneralState::shared().setAppLanguage(language);
        // Reloaded after the language changes.
        norvelin::GlobalMenuState::shared().reload();
        {
            QFile old(executable);
            // Rewrites the old binary, since the previous pass installed the new one over it.
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old binary");
        }
        Updater updater(config());
        auto scripted = std::make_unique<norvelin::test::ScriptedDialogs>();
        norvelin::test::ScriptedDialogs& dialogs = *scripted;
        dialogs.alertAnswers = {0}; // "Instalar" to the offer
        NorvelinApp app(NorvelinApp::Parts{std::make_unique<norvelin::test::FakeBackend>(), std::move(scripted),
                                           std::make_unique<norvelin::test::RecordingRevealer>(), &updater});
        app.showWindow();
        QMainWindow* window = app.window();
        // The smallest window size the app allows, the hardest case for label fitting.
        window->resize(NorvelinApp::kMinimumWindowSize);
        QApplication::processEvents();
        ASSERT_EQ(window->size(), NorvelinApp::kMinimumWindowSize);
        // Clicks the widget's centre through the window's native handle, then lets the click's
        // effects run.
        const auto click = [&](QWidget* widget) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(window, widget->rect().center()));
            QApplication::processEvents();
        };

        // Finds the menu row for the About page; the test fails if there is none.
        norvelin::MenuRow* about = nullptr;
        for (norvelin::MenuRow* r : app.rootView()->menuView()->rows())
            if (r->item().name == norvelin::MenuItemName::About) about = r;
        ASSERT_NE(about, nullptr);
        norvelin::test::PaintWatch opened;
        click(about);
        // The content is built anew for a new look: the page is looked up each time.
        const auto page = [&] { return qobject_cast<norvelin::AboutView*>(app.rootView()->menuView()->currentPage()); };
        // Laid out once it has painted.
        ASSERT_TRUE(norvelin::test::waitFor([&] { return opened.painted(page()); })) << "the About page did not open";
        // A new look builds the content anew: the page is laid out once the new one has painted.
        const auto showLook = [&](AppAppearancePreference look) {
            norvelin::test::PaintWatch paints;
            // Setting the look the app already has builds nothing, so there is nothing to wait
            // for.
            const bool rebuilds = norvelin::GeneralState::shared().appAppearance() != look;
            norvelin::GeneralState::shared().setAppAppearance(look);
            if (!rebuilds) return;
            EXPECT_TRUE(norvelin::test::waitFor(
                [&] { return app.identity() == norvelin::contentIdentity(language, look) && paints.painted(page()); },
                [&] { return app.identity(); }))
                << "the page was not shown in the new look";
        };
        // Pictures of the page, light and dark, when asked for: what the X server shows, on a display.
        const auto pictures = [&](const QString& step) {
            // Pictures are taken only when an artifacts folder is given in the environment.
            const QString folder = qEnvironmentVariable("NORVELIN_ARTIFACTS_DIR");
            if (folder.isEmpty()) return;
            QDir().mkpath(folder);
            for (const auto look : {AppAppearancePreference::light, AppAppearancePreference::dark}) {
                showLook(look);
                const QRect frame = window->frameGeometry();
                // Under xcb the screen is grabbed around the window frame to catch what the X
                // server shows; elsewhere the widget renders itself.
                const QImage shot = QGuiApplication::platformName() == QLatin1String("xcb")
                                        ? window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage()
                                        : window->grab().toImage();
                shot.save(QDir(folder).filePath(QStringLiteral("about-%1-%2-%3.png").arg(rawValue(language), step, rawValue(look))));
            }
            // Goes back to following the system look after the pictures.
            showLook(AppAppearancePreference::system);
        };
        pictures(QStringLiteral("start"));
        ASSERT_NE(page(), nullptr);
        EXPECT_EQ(cutLabels(page()), "") << "cut at the smallest window";
        // No install has happened yet, so the note is hidden.
        EXPECT_FALSE(page()->installedUpdateNote()->isVisible());

        QSignalSpy installed(&updater, &Updater::installed);
        click(page()->checkButton());
        // The scripted answer installs from the offer; the install may have completed during the
        // click.
        ASSERT_TRUE(installed.count() > 0 || installed.wait(test::kPatientMs)) << "nothing was installed";
        ASSERT_EQ(dialogs.alerts.size(), 1);
        ASSERT_NE(page(), nullptr);
        // The expected note, localised with the installed version filled in.
        const QString waiting = localizedFormat(QStringLiteral("Reinicie o app para usar a versão %@."), {"0.2.0"});
        EXPECT_TRUE(norvelin::test::waitFor([&] { return page()->installedUpdateNote()->isVisible(); }))
            << "the install is not noted";
        EXPECT_TRUE(page()->installedUpdateNote()->text().contains(waiting)) << page()->installedUpdateNote()->text().toStdString();
        EXPECT_TRUE(norvelin::test::waitFor([&] { return cutLabels(page()).empty(); }, [&] { return cutLabels(page()); }))
            << "cut once the install is noted";
        pictures(QStringLiteral("installed"));
        ASSERT_NE(page(), nullptr);

        // The button is enabled again once the install finishes.
        ASSERT_TRUE(norvelin::test::waitFor([&] { return page()->checkButton()->isEnabled(); }));
        click(page()->checkButton());
        // The second check answers with a second alert instead of an offer.
        ASSERT_TRUE(norvelin::test::waitFor([&] { return dialogs.alerts.size() == 2; })) << "no answer to the check";
        EXPECT_EQ(dialogs.alerts.last().title.toStdString(), localized(QStringLiteral("Atualização instalada")).toStdString());
        EXPECT_EQ(dialogs.alerts.last().message.toStdString(), waiting.toStdString());
    }
    // Restores the language and clears settings and menu state so later tests start clean.
    norvelin::GeneralState::shared().setAppLanguage(before);
    QSettings().clear();
    norvelin::GlobalMenuState::shared().reload();
}
