#include "App/StatusItem.h"
#include "App/StatusItemIconPainter.h"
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
    // Full, halfway and low: the frames on the way back are the pictures of the way out.
    EXPECT_EQ(shown.size(), 3);
    EXPECT_LE(shown.size(), StatusItemIconFrames::pulseFrameCount);
    // The steady icons of the other states come on top of the frames, once each.
    EXPECT_LE(item.frames().paintedCount(), StatusItemIconFrames::pulseFrameCount + 1);
}

// Each picture goes to the tray host, which draws it anew: the pulse sends one only when the
// picture changes, and at most a few a second.
TEST(StatusItemTest, ThePulseSendsANewPictureOnlyWhenItChanges)
{
    test::PrivateSettings::reset();
    StatusItem item;
    item.setIndicator(MenuBarIndicatorState::running, QStringLiteral("Backing up"));
    int sent = 0;
    qint64 shown = item.trayIcon().icon().cacheKey();
    const qint64 cycles = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (item.trayIcon().icon().cacheKey() != shown) {
            shown = item.trayIcon().icon().cacheKey();
            ++sent;
        }
        return item.dot().pulseElapsedMs() >= cycles * 2 * MenuBarStatusDot::pulseHalfPeriodMs;
    }, 20000));
    const qint64 elapsedMs = item.dot().pulseElapsedMs();
    EXPECT_GT(sent, 0);
    EXPECT_LE(sent * 1000, 3 * elapsedMs + 1000) << sent << " pictures in " << elapsedMs << " ms";
    EXPECT_LE(sent, cycles * StatusItemIconFrames::pulseFrameCount + 1);
}

// A tray host that reads names gets the state's symbolic icon of the theme, which the panel
// colours; one that shows pictures gets them painted, with the status dot.
TEST(StatusItemTest, TheTrayIconIsNamedInTheThemeAndPaintedWithItsDot)
{
    test::PrivateSettings::reset();
    StatusItem item;
    const struct
    {
        MenuBarIndicatorState state;
        const char *name;
    } cases[] = {
        {MenuBarIndicatorState::idle, "app.halvet.Halvet-symbolic"},
        {MenuBarIndicatorState::running, "app.halvet.Halvet-running-symbolic"},
        {MenuBarIndicatorState::failed, "app.halvet.Halvet-failed-symbolic"},
        {MenuBarIndicatorState::idle, "app.halvet.Halvet-symbolic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        item.setIndicator(c.state, QStringLiteral("Halvet"));
        const QIcon icon = item.trayIcon().icon();
        EXPECT_EQ(icon.name(), QString::fromLatin1(c.name));
        ASSERT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
        const QImage picture = icon.pixmap(QSize(22, 22)).toImage();
        ASSERT_EQ(picture.size(), QSize(22, 22));
        const QPoint dotCentre = StatusItemIconPainter::dotPixels(22).dot.center().toPoint();
        EXPECT_EQ(qAlpha(picture.pixel(dotCentre)) > 0, c.state != MenuBarIndicatorState::idle);
    }
}

TEST(StatusItemTest, WithoutATrayTheItemIsNotAvailable)
{
    // The tests run offscreen, where no tray host exists; the application must not rely on one.
    EXPECT_FALSE(StatusItem::hostAvailable());
}

} // namespace
} // namespace halvet
