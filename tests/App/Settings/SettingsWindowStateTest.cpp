/*
 * Checks SettingsWindowState on its own, with no window loaded. Each test hands it its inputs in
 * one setInputs call (language, appearance, page, end of the pause) and reads back the texts,
 * symbols and flags derived from them. What the state asks of its owner goes out through the two
 * callbacks of setActions, which the tests count or record. Time comes from a replaceable clock,
 * fixed in the pause card test and real where a pause has to run out.
 */
#include "Views/Settings/SettingsWindowState.h"
#include "Views/Style/Theme.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// A clock that stands still, so the comparison with the end of a pause does not depend on how fast
// the test runs.
struct ManualNow
{
    QDateTime value = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    // The returned function captures this object's address and reads value at each call. The
    // ManualNow therefore has to outlive its users; the test declares it before the state, which
    // is destroyed first.
    std::function<QDateTime()> reader() { return [this] { return value; }; }
};

TEST(SettingsWindowStateTest, PauseCardFollowsThePauseEndAndItsButton)
{
    ManualNow now;
    SettingsWindowState state;
    state.setNow(now.reader());
    int toggles = 0;
    state.setActions({{}, [&] { ++toggles; }});

    struct Case
    {
        const char *name;
        std::optional<QDateTime> pausedUntil;
        bool paused;
    };
    // The end of a pause is exclusive: with the clock at 12:00:00, an end of 11:59:00 or of
    // exactly 12:00:00 counts as running, and 13:00:00 as paused.
    const Case cases[] = {
        {"unset", std::nullopt, false},
        {"in the past", now.value.addSecs(-60), false},
        {"now", now.value, false},
        {"in the future", now.value.addSecs(3600), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.setInputs({AppLanguage::en, AppAppearance::system, SettingsTab::general, c.pausedUntil});
        EXPECT_EQ(state.isPaused(), c.paused);
        EXPECT_EQ(state.pauseText(), c.paused ? QStringLiteral("Paused") : QStringLiteral("Running"));
        EXPECT_EQ(state.pauseSymbol(), c.paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        EXPECT_EQ(state.pauseDotColor(), c.paused ? Theme::shared()->orange() : Theme::shared()->green());
        // A refresh is planned just while a pause is still to end; with no end ahead there is
        // nothing to wait for.
        EXPECT_EQ(state.pendingRefreshAt().has_value(), c.paused);
    }
    // An end 60 seconds ahead of the fixed clock is a pause, so the Chinese text has to be the
    // paused one.
    state.setInputs({AppLanguage::zhHans, AppAppearance::system, SettingsTab::general, now.value.addSecs(60)});
    EXPECT_EQ(state.pauseText(), QStringLiteral("调度已暂停"));
    EXPECT_EQ(state.pauseToolTip(), QStringLiteral("暂停或恢复定时调度"));
    state.togglePause();
    EXPECT_EQ(toggles, 1);
}

TEST(SettingsWindowStateTest, PauseCardTurnsToRunningByItselfWhenThePauseEnds)
{
    SettingsWindowState state; // the real clock
    state.setInputs({AppLanguage::en, AppAppearance::system, SettingsTab::general,
                     QDateTime::currentDateTimeUtc().addMSecs(150)});
    ASSERT_TRUE(state.isPaused());
    // Created after setInputs, so the signal counted below comes from the pause running out and
    // not from setting it.
    QSignalSpy changed(&state, &SettingsWindowState::changed);
    // Waiting runs the event loop, without which a timer in this thread could not fire. The limit
    // of 3000 ms leaves ample room over the 150 ms pause.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0 && !state.isPaused(); }, 3000));
    EXPECT_EQ(state.pauseText(), QStringLiteral("Running"));
    EXPECT_FALSE(state.pendingRefreshAt());
}

TEST(SettingsWindowStateTest, PagesSelectOnlyAnotherPage)
{
    SettingsWindowState state;
    QList<SettingsTab> selected;
    state.setActions({[&](SettingsTab tab) { selected << tab; }, {}});
    state.setInputs({AppLanguage::en, AppAppearance::system, SettingsTab::cache, std::nullopt});
    EXPECT_EQ(state.pageTitle(), QStringLiteral("Cache"));
    const QVariantList pages = state.pages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0].toMap()[QStringLiteral("title")], QStringLiteral("General"));
    EXPECT_TRUE(pages[1].toMap()[QStringLiteral("selected")].toBool());
    EXPECT_EQ(pages[1].toMap()[QStringLiteral("symbol")], QStringLiteral("internaldrive.fill"));
    EXPECT_TRUE(pages[2].toMap()[QStringLiteral("dividerBefore")].toBool());

    // The page already shown and an unknown id both leave the callback uncalled; "about" is then
    // the one selection recorded.
    state.selectPage(QStringLiteral("cache"));
    state.selectPage(QStringLiteral("nonsense"));
    EXPECT_TRUE(selected.isEmpty());
    state.selectPage(QStringLiteral("about"));
    EXPECT_EQ(selected, QList<SettingsTab>{SettingsTab::about});
}

TEST(SettingsWindowStateTest, OneSheetAtATimeAndEveryCloseLeavesNone)
{
    SettingsWindowState state;
    QSignalSpy sheetChanged(&state, &SettingsWindowState::activeSheetChanged);
    EXPECT_EQ(state.activeSheet(), QString());
    state.openSheet(QStringLiteral("configAudit"));
    EXPECT_EQ(state.sheet(), SettingsWindowState::Sheet::configAudit);
    state.openSheet(QStringLiteral("openSourceLicense"));
    EXPECT_EQ(state.activeSheet(), QStringLiteral("openSourceLicense"));
    state.closeSheet();
    EXPECT_FALSE(state.sheet());
    // The same sheet opens again at once.
    state.openSheet(QStringLiteral("openSourceLicense"));
    EXPECT_EQ(state.activeSheet(), QStringLiteral("openSourceLicense"));
    // An unknown name closes the open sheet instead of being ignored. That makes the fifth change:
    // configAudit, openSourceLicense, closed, openSourceLicense, closed.
    state.openSheet(QStringLiteral("noSuchSheet"));
    EXPECT_FALSE(state.sheet());
    EXPECT_EQ(sheetChanged.count(), 5);

    state.setInputs({AppLanguage::en, AppAppearance::dark, SettingsTab::general, std::nullopt});
    EXPECT_EQ(state.sheetAppearance(), QStringLiteral("dark"));
}

} // namespace
} // namespace halvet
