#include "Engine/BackupOptions.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(BackupOptionsTest, ConstructorClampsTheProgressRate)
{
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {8, 8}, {60, 60}, {61, 60}, {1000, 60}};
    for (const auto &[given, stored] : cases) {
        const BackupOptions options({QStringLiteral("t")}, {}, false, true, false, 5, given, QStringLiteral("1m"));
        EXPECT_EQ(options.progressFPS, stored) << given;
    }
    // The field stays changeable afterwards, without the clamp.
    BackupOptions options({}, {}, false, false, false, std::nullopt, 8, std::nullopt);
    options.progressFPS = 120;
    EXPECT_EQ(options.progressFPS, 120);
}

} // namespace
} // namespace halvet
