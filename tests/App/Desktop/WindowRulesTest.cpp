/*
 * Covers the decisions about windows and quitting, then the alert that asks the user. The window
 * rules are mostly fed hand-made WindowTraits, so they run without a window on the screen; one
 * test reads the traits from QWindow objects. QuitGuard decides whether to ask, supplies the
 * alert's texts and remembers the answer, while QuitAlertDialog turns the texts into a message box
 * and the click into an answer. The alert tests show the box and need a running QApplication. The
 * last test also changes the shared Theme and sets it to the system appearance at its end.
 */
#include "App/QuitAlertDialog.h"
#include "App/QuitGuard.h"
#include "App/WindowRules.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace halvet {
namespace {

// Both strings are read as UTF-8 because the cases include a Chinese title. Traits not set here
// keep the defaults of WindowTraits, which the two helpers below then override one at a time.
WindowTraits window(const char *identifier, const char *title, bool visible = true, bool minimized = false)
{
    WindowTraits traits;
    traits.identifier = QString::fromUtf8(identifier);
    traits.title = QString::fromUtf8(title);
    traits.isVisible = visible;
    traits.isMinimized = minimized;
    return traits;
}

WindowTraits panel(const char *identifier, const char *title)
{
    WindowTraits traits = window(identifier, title);
    traits.isPanel = true;
    return traits;
}

WindowTraits borderless(const char *identifier, const char *title)
{
    WindowTraits traits = window(identifier, title);
    traits.hasTitleBar = false;
    return traits;
}

// A name matches when it is exact or goes on with a dash: "main-2" is a main window, "mainwindow"
// is not. A title can match without a name, with its case respected. A panel or a window without a
// title bar is refused even when name and title both fit.
TEST(WindowRulesTest, IdentityByNameOrTitle)
{
    struct Case
    {
        WindowTraits window;
        bool main;
        bool settings;
    };
    const Case cases[] = {
        {window("main", ""), true, false},
        {window("main-2", "Untitled"), true, false},
        {window("", "Halvet"), true, false},
        {window("mainwindow", "Other"), false, false},
        {panel("", "Halvet"), false, false},
        {borderless("main", "Halvet"), false, false},
        {window("settings", ""), false, true},
        {window("settings-1", ""), false, true},
        {window("", "设置"), false, true},
        {window("", "Settings"), false, true},
        {window("", "settings"), false, false},
        {panel("settings", "Settings"), false, false},
        {window("popover", "Halvet Status"), false, false},
    };
    for (const auto &[traits, main, settings] : cases) {
        // Name and title are joined because either one may be empty in a case.
        SCOPED_TRACE((traits.identifier + QLatin1Char('/') + traits.title).toStdString());
        EXPECT_EQ(WindowRules::isMainDashboardWindow(traits), main);
        EXPECT_EQ(WindowRules::isSettingsWindow(traits), settings);
    }
}

TEST(WindowRulesTest, TheFirstMatchingWindowOfTheListIsUsed)
{
    const QList<WindowTraits> windows = {panel("", "Halvet"), window("settings", "Settings"), window("main", "Halvet"),
                                         window("main-2", "Halvet")};
    // The result is an index into the list, counted from 0. The panel at 0 has the right title but
    // is passed over, and "main" at 2 comes before "main-2" at 3.
    EXPECT_EQ(WindowRules::firstMainWindow(windows), 2);
    EXPECT_EQ(WindowRules::firstSettingsWindow(windows), 1);
    // With no match the result is empty, so a caller must test it before using it as an index.
    EXPECT_EQ(WindowRules::firstMainWindow({panel("main", "Halvet")}), std::nullopt);
}

TEST(WindowRulesTest, TheApplicationLivesInTheTrayAloneOnceNoMainOrSettingsWindowIsLeft)
{
    using Presence = WindowRules::Presence;
    struct Case
    {
        const char *what;
        QList<WindowTraits> windows;
        Presence presence;
        bool reopenShowsMain;
    };
    // The two results treat a minimized window differently. Minimized settings still keep the
    // application regular, but they do not count as something on the screen, so a reopen shows the
    // main window. The popover panel and an "about" window count for neither, even while visible.
    const Case cases[] = {
        {"main window open", {window("main", "Halvet")}, Presence::regular, false},
        {"main closed, settings open", {window("main", "Halvet", false), window("settings", "Settings")}, Presence::regular, false},
        {"main closed, settings minimized", {window("main", "Halvet", false), window("settings", "Settings", false, true)},
         Presence::regular, true},
        {"last window closed", {window("main", "Halvet", false), window("settings", "Settings", false)}, Presence::trayOnly, true},
        {"only the popover panel shown", {panel("popover", "Halvet"), window("main", "Halvet", false)}, Presence::trayOnly, true},
        {"panel closed, main visible", {panel("preview", ""), window("main", "Halvet")}, Presence::regular, false},
        {"no windows at all", {}, Presence::trayOnly, true},
        {"another visible window", {window("about", "About")}, Presence::trayOnly, true},
    };
    for (const auto &[what, windows, presence, reopen] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(WindowRules::presence(windows), presence);
        EXPECT_EQ(WindowRules::reopenShowsMainWindow(windows), reopen);
    }
}

TEST(WindowRulesTest, TraitsOfRealWindows)
{
    QWindow main;
    main.setObjectName(QStringLiteral("main"));
    main.setTitle(QStringLiteral("Halvet"));
    EXPECT_TRUE(WindowRules::isMainDashboardWindow(WindowTraits::of(main)));
    // The window was never shown, which changes its visibility but not its identity.
    EXPECT_FALSE(WindowTraits::of(main).isVisible);

    QWindow popover;
    // Qt::Tool is what makes the window a panel and the frameless hint is what takes its title
    // bar. The title alone would have matched the main window, so the refusal below comes from
    // these flags.
    popover.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    popover.setTitle(QStringLiteral("Halvet"));
    const WindowTraits traits = WindowTraits::of(popover);
    EXPECT_TRUE(traits.isPanel);
    EXPECT_FALSE(traits.hasTitleBar);
    EXPECT_FALSE(WindowRules::isMainDashboardWindow(traits));
}

TEST(QuitGuardTest, AsksOnlyWhileWorkRunsAndUntilTheUserChoseToStop)
{
    using Decision = QuitGuard::Decision;
    // In the static form the first argument says whether quitting was already allowed and the
    // second whether work is running. These four lines are the whole truth table: just one
    // combination asks.
    EXPECT_EQ(QuitGuard::decide(false, false), Decision::terminateNow);
    EXPECT_EQ(QuitGuard::decide(false, true), Decision::askUser);
    EXPECT_EQ(QuitGuard::decide(true, true), Decision::terminateNow);
    EXPECT_EQ(QuitGuard::decide(true, false), Decision::terminateNow);

    // The member form takes the running state alone and supplies the remembered permission itself.
    QuitGuard guard;
    EXPECT_EQ(guard.decide(true), Decision::askUser);
    guard.answer(QuitGuard::Answer::keepRunning);
    EXPECT_EQ(guard.decide(true), Decision::askUser); // a second quit asks again
    guard.answer(QuitGuard::Answer::stopAndQuit);
    EXPECT_TRUE(guard.isImmediateTerminationAllowed());
    EXPECT_EQ(guard.decide(true), Decision::terminateNow);
    // The permission is not withdrawn: a later "keep running" leaves it set, so a quit that was
    // already agreed to is not asked about again.
    guard.answer(QuitGuard::Answer::keepRunning);
    EXPECT_TRUE(guard.isImmediateTerminationAllowed());
}

TEST(QuitGuardTest, TheAlertSpeaksTheChosenLanguage)
{
    // The texts are compared word for word in both languages, so a change of wording has to be
    // made here as well.
    const auto english = QuitGuard::alert(AppLanguage::en);
    EXPECT_EQ(english.message, QStringLiteral("Task Currently Running"));
    EXPECT_EQ(english.informativeText,
              QStringLiteral("An encrypted backup, integrity check, retention prune, or restore task is still running. "
                             "Quitting now cancels it cleanly and may leave a repository lock."));
    EXPECT_EQ(english.keepRunningButton, QStringLiteral("Keep Running (Recommended)"));
    EXPECT_EQ(english.stopAndQuitButton, QStringLiteral("Stop & Quit Anyway"));
    const auto chinese = QuitGuard::alert(AppLanguage::zhHans);
    EXPECT_EQ(chinese.message, QStringLiteral("任务正在进行中"));
    EXPECT_EQ(chinese.informativeText,
              QStringLiteral("当前仍有加密备份、校验、清理或恢复任务在运行。强制退出将中断传输并可能留下未释放的仓库锁。"));
    EXPECT_EQ(chinese.keepRunningButton, QStringLiteral("继续运行（推荐）"));
    EXPECT_EQ(chinese.stopAndQuitButton, QStringLiteral("停止并退出"));
}

// The alert has the look and order of the screens' alerts: no icon, the cancelling "Keep Running"
// first and the default, "Stop & Quit Anyway" after it at the trailing edge.
TEST(QuitGuardTest, TheAlertPutsKeepRunningFirstWithoutAnIcon)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        const QuitGuard::Alert alert = QuitGuard::alert(language);
        // The box is built but not shown yet, so its texts and button roles can be checked without
        // entering an event loop.
        const auto box = QuitAlertDialog::build(alert);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_TRUE(box->iconPixmap().isNull());
        EXPECT_EQ(box->text(), QStringLiteral("<b>%1</b>").arg(alert.message));
        ASSERT_EQ(box->buttons().size(), 2);
        QAbstractButton *keep = box->defaultButton();
        QAbstractButton *stop = QuitAlertDialog::stopAndQuitButton(*box);
        ASSERT_TRUE(keep && stop);
        // The expected label goes through Theme::buttonText because Qt reads a lone "&" in a
        // button's text as a shortcut mark, and "Stop & Quit Anyway" contains one.
        EXPECT_EQ(keep->text(), Theme::buttonText(alert.keepRunningButton));
        EXPECT_EQ(stop->text(), Theme::buttonText(alert.stopAndQuitButton));
        EXPECT_EQ(box->escapeButton(), keep);
        box->show();
        // Positions and sizes are read after the window is exposed, when the layout has been
        // applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // mapTo turns each button's origin into the box's coordinates, so that the two rectangles
        // and the margins can be compared directly.
        const QRect keepRect(keep->mapTo(box.get(), QPoint()), keep->size());
        const QRect stopRect(stop->mapTo(box.get(), QPoint()), stop->size());
        EXPECT_LT(keepRect.right(), stopRect.left());
        EXPECT_EQ(keepRect.top(), stopRect.top());
        // The buttons at the trailing edge and the texts at the leading one, inside the alert's margin,
        // and no button wider than the alert leaves room for.
        EXPECT_EQ(stopRect.right(), box->width() - 1 - 20);
        EXPECT_GE(keepRect.left(), 20);
        const auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->mapTo(box.get(), QPoint()).x(), 20);
        // A button narrower than its size hint would cut off its label.
        EXPECT_GE(keep->width(), keep->sizeHint().width());
        EXPECT_GE(stop->width(), stop->sizeHint().width());
    }
}

// A real click on each button of the alert that ask() shows, and Return: only "Stop & Quit Anyway"
// quits.
TEST(QuitGuardTest, TheAlertKeepsRunningUnlessStopAndQuitIsChosen)
{
    const struct
    {
        const char *name;
        // Runs inside the alert's event loop and must bring it to an end, since ask() returns only
        // after that.
        std::function<void(QMessageBox &)> answer;
        QuitGuard::Answer expected;
    } cases[] = {
        {"Stop & Quit Anyway clicked",
         [](QMessageBox &box) { QTest::mouseClick(QuitAlertDialog::stopAndQuitButton(box), Qt::LeftButton); },
         QuitGuard::Answer::stopAndQuit},
        {"Keep Running clicked", [](QMessageBox &box) { QTest::mouseClick(box.defaultButton(), Qt::LeftButton); },
         QuitGuard::Answer::keepRunning},
        {"Return", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, QuitGuard::Answer::keepRunning},
        {"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, QuitGuard::Answer::keepRunning},
        {"dismissed", [](QMessageBox &) { QuitAlertDialog::dismiss(); }, QuitGuard::Answer::keepRunning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        // Answered from the alert's own event loop, once it is on the screen.
        std::function<void()> answerWhenShown;
        // The function schedules itself again, so it is declared before it is assigned and
        // captured by reference. The references stay valid because ask() blocks in this same scope
        // while the timer fires.
        answerWhenShown = [&] {
            // The box is created inside ask(), out of the test's reach, so it is looked up as the
            // active modal widget. Until it is visible and has its button, the lookup is repeated
            // every 10 ms.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !QuitAlertDialog::stopAndQuitButton(*box)) {
                QTimer::singleShot(10, answerWhenShown);
                return;
            }
            answered = true;
            c.answer(*box);
        };
        // This must be queued before ask(), which does not return until the alert is answered.
        QTimer::singleShot(0, answerWhenShown);
        EXPECT_EQ(QuitAlertDialog::ask(QuitGuard::alert(AppLanguage::en)), c.expected);
        // Without this check, an alert that returned at once with "keep running" would pass four
        // of the five cases.
        EXPECT_TRUE(answered);
    }
}

// The button Return presses is drawn as the prominent one, filled with the accent; the
// destructive one is a bordered button with a red label, no heavier than the other.
TEST(QuitGuardTest, TheAlertDrawsItsDefaultButtonAsTheProminentOne)
{
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        SCOPED_TRACE(rawValue(appearance).toStdString());
        // The appearance is switched before the box is built, so that the box is created and drawn
        // under it.
        Theme::shared()->setAppearance(appearance);
        const auto box = QuitAlertDialog::build(QuitGuard::alert(AppLanguage::en));
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QAbstractButton *keep = box->defaultButton();
        QAbstractButton *stop = nullptr;
        // The box has two buttons, so the one that is not the default is the destructive one.
        for (QAbstractButton *button : box->buttons())
            if (button != keep)
                stop = button;
        ASSERT_TRUE(keep && stop);
        // The fill, left of the label and clear of the border and the focus ring.
        const auto fill = [](QAbstractButton *button) {
            // The grabbed image may have more pixels than the button has units. On a screen with a
            // scale of 2, a button 120 wide gives an image 240 wide, and 4 * 240 / 120 = 8 is
            // still 4 units from the edge.
            const QImage image = button->grab().toImage();
            return image.pixelColor(4 * image.width() / button->width(), image.height() / 2).rgb();
        };
        EXPECT_EQ(fill(keep), Theme::shared()->accentFill().rgb());
        EXPECT_EQ(fill(stop), Theme::shared()->buttonFill().rgb());
        // The destructive label is drawn in red: some of its pixels are the red itself.
        const auto drawsColour = [](QAbstractButton *button, const QColor &colour) {
            const QImage image = button->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The differences of the three channels are added up, which leaves room for
                    // smoothed text. A pixel off by 7 in each channel sums to 21 and counts as the
                    // colour; off by 8 in each it sums to 24 and does not.
                    if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                            + std::abs(pixel.blue() - colour.blue()) < 24)
                        return true;
                }
            return false;
        };
        EXPECT_TRUE(drawsColour(stop, Theme::shared()->red()));
        EXPECT_EQ(keep->font().weight(), stop->font().weight());
        EXPECT_EQ(keep->height(), stop->height());
    }
    // The theme is shared by the whole process, so the appearance must not stay dark for the tests
    // that run afterwards.
    Theme::shared()->setAppearance(AppAppearance::system);
}

} // namespace
} // namespace halvet
