/*
 * Tests how a session bus address is settled and recognised: settledAddress keeps an address
 * already given, otherwise points at a "bus" entry in the given directory only when it is a
 * listening socket, and otherwise yields kNone; available() treats both kNone and an unset
 * variable as no bus.
 */
#include "foundation/SessionBus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

using namespace norvelin;

TEST(SessionBus, AnAddressIsSettledSoThatNoBusIsEverAutolaunched) {
    // Three directories: one holding a listening socket named bus, one holding a plain file of
    // that name, one holding nothing.
    QTemporaryDir withSocket, withFile, empty;
    QLocalServer bus;
    ASSERT_TRUE(bus.listen(withSocket.filePath(QStringLiteral("bus"))));
    QFile notASocket(withFile.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(notASocket.open(QIODevice::WriteOnly));
    notASocket.close();

    const QString set = QStringLiteral("unix:path=/run/user/1000/bus");
    const QString none = QString::fromLatin1(SessionBus::kNone);
    EXPECT_EQ(SessionBus::settledAddress(set, withSocket.path()), set);
    EXPECT_EQ(SessionBus::settledAddress({}, withSocket.path()), QStringLiteral("unix:path=") + withSocket.filePath("bus"));
    EXPECT_EQ(SessionBus::settledAddress({}, withFile.path()), none);
    EXPECT_EQ(SessionBus::settledAddress({}, empty.path()), none);
    EXPECT_EQ(SessionBus::settledAddress({}, {}), none);
}

TEST(SessionBus, TheMarkOfNoBusIsNotABus) {
    // The variable is saved and restored; a null array means it was unset, which differs from an
    // empty value.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", SessionBus::kNone);
    EXPECT_FALSE(SessionBus::available());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SessionBus::available());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    EXPECT_TRUE(SessionBus::available());
    if (saved.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
