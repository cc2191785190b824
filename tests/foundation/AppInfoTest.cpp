/*
 * Checks that the display name is compiled in and that the version and build strings are not
 * empty.
 */
#include "foundation/AppInfo.h"

#include <gtest/gtest.h>

using norvelin::AppInfo;

TEST(AppInfo, DisplayNameAndVersionAreCompiledIn) {
    EXPECT_EQ(AppInfo::displayName(), QStringLiteral("Norvelin"));
    EXPECT_FALSE(AppInfo::version().isEmpty());
    EXPECT_FALSE(AppInfo::build().isEmpty());
}
