/*
 * Pins how a desktop startup ID is read and how the message that ends a launch is built from it.
 * Both functions are static and take just the ID, so a table of IDs drives them.
 */
#include "App/WindowActivation.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(WindowActivationTest, TheStartupIDGivesTheLaunchTimeAndTheMessageThatEndsTheLaunch)
{
    struct Case
    {
        const char *startupID;
        quint32 time;
        const char *removeMessage;
    };
    // Digits after "_TIME" must run to the end: "_TIME12x" gives 0, not 12. Quotes and backslashes
    // gain a backslash inside the quoted ID.
    const Case cases[] = {
        {"launcher-42-halvet_TIME4242", 4242, "remove: ID=\"launcher-42-halvet_TIME4242\""},
        {"kde;host;1234;0;halvet_TIME987654321", 987654321, "remove: ID=\"kde;host;1234;0;halvet_TIME987654321\""},
        {"no-time-here", 0, "remove: ID=\"no-time-here\""},
        {"_TIME12x", 0, "remove: ID=\"_TIME12x\""},
        {"quote\"and\\slash_TIME1", 1, "remove: ID=\"quote\\\"and\\\\slash_TIME1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startupID);
        EXPECT_EQ(WindowActivation::startupTime(QString::fromLatin1(c.startupID)), c.time);
        EXPECT_EQ(WindowActivation::startupRemoveMessage(QString::fromLatin1(c.startupID)), QByteArray(c.removeMessage));
    }
}

} // namespace
} // namespace halvet
