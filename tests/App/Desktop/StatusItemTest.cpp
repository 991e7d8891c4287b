#include "App/StatusItem.h"
#include "Platform/UserDefaults.h"
#include "Support/EventLoopProbe.h"
#include "Support/PrivateSettings.h"

#include <QSet>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(StatusItemTest, TheSettingShowsAndHidesTheItemWithoutARestart)
{
    test::PrivateSettings::reset();
    StatusItem item;
    QSignalSpy hidden(&item, &StatusItem::hidden);
    // Absent: shown.
    EXPECT_TRUE(item.isShown());
    UserDefaults::standard().setValue(StatusItem::visibilitySettingsKey(), false);
    EXPECT_FALSE(item.isShown());
    EXPECT_EQ(hidden.count(), 1);
    UserDefaults::standard().setValue(StatusItem::visibilitySettingsKey(), true);
    EXPECT_TRUE(item.isShown());
    UserDefaults::standard().setValue(StatusItem::visibilitySettingsKey(), false);
    UserDefaults::standard().remove(StatusItem::visibilitySettingsKey());
    EXPECT_TRUE(item.isShown());
    EXPECT_EQ(hidden.count(), 2);
}

TEST(StatusItemTest, TheIndicatorSetsTheDotTheToolTipAndThePulseFrames)
{
    test::PrivateSettings::reset();
    StatusItem item;
    item.setIndicator(MenuBarIndicatorState::running, QStringLiteral("Backing up · 42%"));
    EXPECT_EQ(item.toolTip(), QStringLiteral("Backing up · 42%"));
    EXPECT_TRUE(item.dot().isPulsing());

    // While the dot pulses the icon is painted anew, frame by frame.
    const qint64 before = item.trayIcon().icon().cacheKey();
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.trayIcon().icon().cacheKey() != before; }, 5000));

    item.setIndicator(MenuBarIndicatorState::failed, QStringLiteral("Backup or Check Needs Attention"));
    EXPECT_FALSE(item.dot().isPulsing());
    const qint64 steady = item.trayIcon().icon().cacheKey();
    // As long as the dot would have drawn three frames.
    ASSERT_TRUE(test::passTimerIntervals(std::chrono::milliseconds(StatusItem::pulseFrameMs), 3));
    EXPECT_EQ(item.trayIcon().icon().cacheKey(), steady);
    EXPECT_EQ(item.toolTip(), QStringLiteral("Backup or Check Needs Attention"));
}

// The pulse runs for a whole backup: its frames are painted in its first cycle and reused.
TEST(StatusItemTest, ThePulsePaintsEachFrameOnce)
{
    test::PrivateSettings::reset();
    StatusItem item;
    item.setIndicator(MenuBarIndicatorState::running, QStringLiteral("Backing up"));
    QSet<qint64> shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown.insert(item.trayIcon().icon().cacheKey());
        return item.dot().pulseElapsedMs() > 2 * 2 * MenuBarStatusDot::pulseHalfPeriodMs + 2 * StatusItem::pulseFrameMs;
    }, 20000));
    EXPECT_GT(shown.size(), 3);
    EXPECT_LE(shown.size(), StatusItemIconFrames::pulseFrameCount);
    // The steady icons of the other states come on top of the frames, once each.
    EXPECT_LE(item.frames().paintedCount(), StatusItemIconFrames::pulseFrameCount + 1);
}

TEST(StatusItemTest, WithoutATrayTheItemIsNotAvailable)
{
    // The tests run offscreen, where no tray host exists; the application must not rely on one.
    EXPECT_FALSE(StatusItem::hostAvailable());
}

} // namespace
} // namespace halvet
