#include "Services/SoftwareUpdater.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SoftwareUpdaterTest, WithoutAControllerNoCheckCanStartAndTheSwitchKeepsItsOwnValue)
{
    SoftwareUpdater updater;
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());

    QSignalSpy canCheckChanged(&updater, &SoftwareUpdater::canCheckForUpdatesChanged);
    QSignalSpy automaticChanged(&updater, &SoftwareUpdater::automaticallyChecksForUpdatesChanged);
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_EQ(automaticChanged.count(), 1);

    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_EQ(canCheckChanged.count(), 0);
}

} // namespace
} // namespace halvet
