/*
 * Checks the file-access guide's view state on its own, without a window: setInputs() feeds it the
 * access answer and the language, and the colours and texts are read back from it. Refresh,
 * reveal, close and copy leave the state through callbacks the tests supply, so each test records
 * calls instead of touching the system. The theme is one shared object, so the test that sets its
 * appearance hands it back at the end.
 */
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Style/Theme.h"

#include "Support/EventLoopProbe.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(FullDiskAccessGuideViewStateTest, ColoursAndTextsTurnGreenOnceTheFoldersAreReadable)
{
    // A fixed appearance keeps the colours compared below from depending on the desktop's own
    // light or dark setting.
    Theme::shared()->setAppearance(AppAppearance::light);
    FullDiskAccessGuideViewState state;
    state.setInputs(false, AppLanguage::en);
    EXPECT_EQ(state.stateColor(), Theme::shared()->orange());
    EXPECT_EQ(state.statusTextColor(), Theme::shared()->primary());
    EXPECT_EQ(state.statusLineFill(), Theme::alpha(Theme::shared()->orange(), 0.10));
    EXPECT_EQ(state.statusLineBorder(), Theme::alpha(Theme::shared()->orange(), 0.32));
    EXPECT_EQ(state.statusText(), QStringLiteral("Watching automatically… turns green once Halvet can read these folders, no restart needed"));

    // Created after the first setInputs(), so the spy counts only the changes from here on.
    QSignalSpy changed(&state, &FullDiskAccessGuideViewState::changed);
    state.setInputs(true, AppLanguage::en);
    EXPECT_EQ(changed.count(), 1);
    // The same inputs again must stay silent: the count remains 1, so bindings are not
    // re-evaluated for nothing.
    state.setInputs(true, AppLanguage::en);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.stateColor(), Theme::shared()->green());
    EXPECT_EQ(state.statusTextColor(), Theme::shared()->green());
    EXPECT_EQ(state.statusLineBorder(), Theme::alpha(Theme::shared()->green(), 0.32));
    EXPECT_EQ(state.statusText(), QStringLiteral("✓ File Access Granted (Active immediately, no restart needed)"));

    // Access lost again: back to the not-granted colours and wording.
    state.setInputs(false, AppLanguage::zhHans);
    EXPECT_EQ(state.stateColor(), Theme::shared()->orange());
    EXPECT_EQ(state.statusText(), QStringLiteral("自动检测中… Halvet 能读取这些文件夹后自动变绿，无需重启"));
    EXPECT_EQ(state.recheckText(), QStringLiteral("重新检测"));
    EXPECT_EQ(state.doneText(), QStringLiteral("完成"));
    EXPECT_EQ(state.revealText(), QStringLiteral("在文件管理器中定位…"));
    // Theme::shared() outlives this test, and a forced light appearance would carry over into
    // later ones.
    Theme::shared()->setAppearance(AppAppearance::system);
}

TEST(FullDiskAccessGuideViewStateTest, ReChecksAtOnceAndEverySecondWhileOnScreen)
{
    FullDiskAccessGuideViewState state;
    int refreshes = 0;
    // The three actions are given by position: refresh, reveal, close. An empty one stands for an
    // action the host does not offer.
    state.setActions({[&] { ++refreshes; }, {}, {}});
    // Set before setActive(), so the timer starts with the short interval and the test need not
    // wait whole seconds.
    state.setRecheckIntervalMs(100);
    state.setActive(true);
    EXPECT_EQ(refreshes, 1); // before the first interval
    // Three refreshes are the immediate one plus two timer ticks, due about 100 and 200 ms after
    // activation; the 2000 ms limit only leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes >= 3; }, 2000));
    state.setActive(false);
    const int stopped = refreshes;
    // As long as the re-check would have come three times.
    ASSERT_TRUE(test::passTimerIntervals(std::chrono::milliseconds(100), 3));
    EXPECT_EQ(refreshes, stopped);
}

TEST(FullDiskAccessGuideViewStateTest, DoneReChecksBeforeClosingAndTheCloseSymbolOnlyCloses)
{
    FullDiskAccessGuideViewState state;
    QStringList calls;
    state.setActions({[&] { calls << QStringLiteral("refresh"); }, [&] { calls << QStringLiteral("reveal"); },
                      [&] { calls << QStringLiteral("close"); }});
    EXPECT_TRUE(state.hasCloseAction());
    state.done();
    state.close();
    state.reveal();
    // done() contributes "refresh" then "close", close() only "close", and reveal() only "reveal".
    // The refresh has to come first, so that the access answer is renewed before the guide goes
    // away.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("refresh"), QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("reveal")}));

    // Embedded, without a close action: "Done" only re-checks.
    calls.clear();
    state.setActions({[&] { calls << QStringLiteral("refresh"); }, {}, {}});
    EXPECT_FALSE(state.hasCloseAction());
    state.done();
    EXPECT_EQ(calls, QStringList{QStringLiteral("refresh")});
}

// The first step names what to do; the command that does it stands apart, whole, and Copy hands
// exactly that command to the clipboard.
TEST(FullDiskAccessGuideViewStateTest, TheSandboxCommandStandsApartAndCopies)
{
    FullDiskAccessGuideViewState state;
    state.setInputs(false, AppLanguage::en);
    EXPECT_EQ(FullDiskAccessGuideViewState::sandboxCommand(),
              QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet"));
    // Checked in both languages, since a translation could put the command back into the sentence.
    EXPECT_FALSE(state.firstStep().contains(QStringLiteral("flatpak")));
    EXPECT_EQ(state.copyCommandText(), QStringLiteral("Copy"));
    state.setInputs(false, AppLanguage::zhHans);
    EXPECT_FALSE(state.firstStep().contains(QStringLiteral("flatpak")));
    EXPECT_EQ(state.copyCommandText(), QStringLiteral("复制"));

    state.copyCommand(); // no clipboard action: nothing happens
    QStringList copied;
    state.setCopyToClipboard([&](const QString &text) { copied << text; });
    state.copyCommand();
    EXPECT_EQ(copied, QStringList{FullDiskAccessGuideViewState::sandboxCommand()});
}

} // namespace
} // namespace halvet
