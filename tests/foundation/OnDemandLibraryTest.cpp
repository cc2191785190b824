/*
 * Tests OnDemandLibrary against the system zlib: a present symbol fills the pointer and leaves the
 * error empty, a missing symbol clears the pointer and names it in the error, and a library that
 * cannot be loaded clears the pointer and sets an error.
 */
#include "foundation/OnDemandLibrary.h"

#include <gtest/gtest.h>

using namespace norvelin;

TEST(OnDemandLibrary, ResolvesWhatExistsAndSaysWhyNotOtherwise) {
    using Version = const char* (*)();
    Version version = nullptr;
    OnDemandLibrary zlib(QStringLiteral("z"), 1);
    zlib.resolve(version, "zlibVersion");
    ASSERT_TRUE(zlib.error().isEmpty()) << zlib.error().toStdString();
    ASSERT_TRUE(version);
    EXPECT_EQ(QByteArray(version()).left(2), QByteArray("1."));

    // The pointer starts non-null, so the check proves resolve clears it on failure.
    Version missing = version;
    zlib.resolve(missing, "noSuchFunctionInZlib");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(zlib.error().contains(QStringLiteral("noSuchFunctionInZlib"))) << zlib.error().toStdString();

    OnDemandLibrary absent(QStringLiteral("norvelin-no-such-library"), 7);
    Version never = version;
    absent.resolve(never, "zlibVersion");
    EXPECT_FALSE(never);
    EXPECT_FALSE(absent.error().isEmpty());
}
