#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

namespace halvet::test {

// The test command sets HALVET_REQUIRE_TEST_TOOLS: there a test whose tool is missing (restic,
// the S3 or SFTP test server, the keyring, a display, the D-Bus mocks) fails instead of skipping,
// so a machine that lacks one cannot pass by running less. Run by hand, such a test skips.
inline bool testToolsRequired()
{
    return qEnvironmentVariableIntValue("HALVET_REQUIRE_TEST_TOOLS") != 0;
}

} // namespace halvet::test

// Ends the current test (in its body or SetUp) because a tool it needs is missing: a failure
// where the test command runs it, a skip elsewhere. `reason` is anything gtest can print.
#define HALVET_SKIP_WITHOUT_TOOL(reason)                                                           \
    do {                                                                                           \
        if (::halvet::test::testToolsRequired()) {                                                 \
            GTEST_FAIL() << "a tool this test needs is missing: " << (reason);                     \
        } else {                                                                                   \
            GTEST_SKIP() << (reason);                                                              \
        }                                                                                          \
    } while (false)
