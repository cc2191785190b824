#include "foundation/LazyHttpClient.h"
#include "foundation/LoopbackServer.h"
#include "playback/MediaPlayer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace norvelin;
using norvelin::test::waitUntil;

namespace {

// The child's exit code when the machine cannot make the restriction (no mount namespaces).
constexpr int kCannotRestrict = 77;

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// What a sandbox denying writable-executable memory does: memfd_create fails with EPERM.
void refuseMemfd() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(kCannotRestrict);
}

// A mount namespace of the child's own, where it may hide or cover folders.
void privateMounts() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        _exit(kCannotRestrict);
}

void hideProc() {
    privateMounts();
    if (umount2("/proc", MNT_DETACH) != 0) _exit(kCannotRestrict);
}

// The folders for temporary files (where the child's home for caches lies) cannot map code.
void noexecTemp() {
    privateMounts();
    if (mount("tmpfs", "/tmp", "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "mode=1777") != 0) _exit(kCannotRestrict);
}

// Plays a clip and sends a request to a loopback server; empty when both went right, else what failed.
QString playAndSend() {
    const QString clip = QDir(test::sandboxRoot()).filePath(QStringLiteral("clip.mp4"));
    QString error;
    if (!test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=2", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                          "-y", clip},
                         &error))
        return QStringLiteral("no clip: ") + error;
    MediaPlayer player;
    if (!player.isAvailable()) return QStringLiteral("no player: ") + player.loadError();
    player.setSource(QUrl::fromLocalFile(clip));
    player.play();
    if (!waitUntil([&] { return player.position() > 300 && !player.lastFrame().isNull(); }))
        return QStringLiteral("the clip did not play");

    test::LoopbackServer server;
    if (!server.listen()) return QStringLiteral("no loopback server");
    QObject owner;
    LazyHttpClient client(&owner);
    std::optional<HttpResponse> answer;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(server.url());
    request.contentType = "application/json";
    request.body = R"({"sent":true})";
    client.send(request, [&answer](HttpResponse response) { answer = std::move(response); });
    if (!waitUntil([&] { return answer.has_value(); })) return QStringLiteral("no answer");
    if (!answer->succeeded) return QStringLiteral("the request failed: ") + answer->errorString;
    if (server.rawBodies().value(0) != request.body) return QStringLiteral("the server did not get the body");
    return {};
}

} // namespace

// Run in a restricted child by the test below. With NORVELIN_TEST_FOLDER_REFUSED the modules' folder is
// first opened to others, so that every way to load is refused: both modules say why, and once the folder
// is private again the next player and the next request load them.
TEST(ModuleLoadingChild, DISABLED_PlaysAndSends) {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                               .filePath(QStringLiteral("Norvelin/modules"));
    if (qEnvironmentVariableIsSet("NORVELIN_TEST_FOLDER_REFUSED")) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        MediaPlayer refused;
        EXPECT_FALSE(refused.isAvailable());
        EXPECT_TRUE(refused.loadError().startsWith("norvelin-playback cannot be loaded")) << refused.loadError().toStdString();
        QObject owner;
        LazyHttpClient client(&owner);
        std::optional<HttpResponse> answer;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        client.send(request, [&answer](HttpResponse response) { answer = std::move(response); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(answer->errorString.startsWith("norvelin-http cannot be loaded")) << answer->errorString.toStdString();
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const QString failure = playAndSend();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

// The modules load, the player plays and a request goes out where the usual ways are refused.
TEST(ModuleLoading, PlaysAndSendsWhereLoadingIsRestricted) {
    struct Case {
        const char* name;
        void (*restrict)();
        bool folderRefusedFirst;
    };
    const Case cases[] = {
        {"memfd_create refused", refuseMemfd, true},
        {"no /proc", hideProc, true},
        {"cache on a noexec file system", noexecTemp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A build under /tmp would be hidden from the child by the mount over /tmp.
        if (c.restrict == noexecTemp && QCoreApplication::applicationFilePath().startsWith(QStringLiteral("/tmp/"))) {
            std::printf("not tried here (the tests run from /tmp): %s\n", c.name);
            continue;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.folderRefusedFirst) environment.insert(QStringLiteral("NORVELIN_TEST_FOLDER_REFUSED"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier(c.restrict);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ModuleLoadingChild.DISABLED_PlaysAndSends")});
        ASSERT_TRUE(child.waitForFinished(test::kPatientMs)) << "the child never ended: " << child.readAll().toStdString();
        const QString output = QString::fromUtf8(child.readAll());
        if (child.exitCode() == kCannotRestrict) GTEST_SKIP() << "this machine cannot make the restriction: " << c.name;
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}
