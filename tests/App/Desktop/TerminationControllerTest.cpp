#include "App/TerminationController.h"

#include "Support/EventLoopProbe.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The application around the controller: work that runs until it is cancelled and then ends
// after a while, like a backup whose restic process needs a moment to stop.
struct FakeApplication
{
    bool working = false;
    int endsAfterCancelMs = 0;
    QuitGuard::Answer answer = QuitGuard::Answer::keepRunning;
    int prepared = 0;
    int finished = 0;
    int dismissals = 0;
    int asked = 0;
    int shown = 0;
    int quits = 0;
    QStringList alertMessages;
    AppLanguage language = AppLanguage::en;
    // Ends the work's pending end with the fake, so that a later test never sees it fire.
    QObject timers;
    // When set, the alert stays open (its own event loop runs) until it is dismissed or answered
    // by the time given, and `whileAsking` runs inside it.
    bool alertWaits = false;
    std::function<void()> whileAsking;
    QEventLoop *alertLoop = nullptr;

    TerminationController::Collaborators collaborators()
    {
        return {
            [this] { return working; },
            [this] {
                ++prepared;
                if (working)
                    QTimer::singleShot(endsAfterCancelMs, &timers, [this] { working = false; });
            },
            [this] { return working; },
            [this] { ++finished; },
            [this] { ++shown; },
            [this](const QuitGuard::Alert &alert) {
                ++asked;
                alertMessages.append(alert.message);
                if (alertWaits) {
                    QEventLoop loop;
                    alertLoop = &loop;
                    QTimer::singleShot(0, &loop, [this] { whileAsking(); });
                    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                    loop.exec();
                    alertLoop = nullptr;
                }
                return answer;
            },
            [this] {
                ++dismissals;
                if (alertLoop)
                    alertLoop->quit();
            },
            [this] { return language; },
            [this] { ++quits; },
        };
    }
};

TEST(TerminationControllerTest, QuitsAtOnceWhenNothingRuns)
{
    FakeApplication app;
    TerminationController controller(app.collaborators());
    EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(app.asked, 0);
    EXPECT_EQ(app.prepared, 1);
    EXPECT_EQ(app.finished, 1);
    EXPECT_EQ(app.quits, 1);
    // Nothing more happens later.
    ASSERT_TRUE(test::passTimerIntervals(std::chrono::milliseconds(TerminationController::pollIntervalMs), 3));
    EXPECT_EQ(app.quits, 1);
    EXPECT_EQ(app.finished, 1);
}

TEST(TerminationControllerTest, KeepRunningLeavesTheWorkAloneAndTheNextQuitAsksAgain)
{
    FakeApplication app;
    app.working = true;
    TerminationController controller(app.collaborators());
    EXPECT_FALSE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(app.shown, 1);
    EXPECT_EQ(app.asked, 1);
    EXPECT_EQ(app.prepared, 0);
    EXPECT_TRUE(app.working);
    app.language = AppLanguage::zhHans;
    EXPECT_FALSE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(app.asked, 2);
    EXPECT_EQ(app.alertMessages, (QStringList{QStringLiteral("Task Currently Running"), QStringLiteral("任务正在进行中")}));
    EXPECT_EQ(app.quits, 0);
}

// "Stop & Quit Anyway" used to end the process at once while restic could still hold a lock; now
// the application waits for the work to end before it quits.
TEST(TerminationControllerTest, StopAndQuitWaitsForTheWorkToEndBeforeQuitting)
{
    FakeApplication app;
    app.working = true;
    app.endsAfterCancelMs = 300;
    app.answer = QuitGuard::Answer::stopAndQuit;
    TerminationController controller(app.collaborators());
    QSignalSpy quitting(&controller, &TerminationController::quitting);
    EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(app.prepared, 1);
    EXPECT_EQ(app.quits, 0);
    EXPECT_EQ(app.finished, 0); // the last steps wait for the work
    EXPECT_TRUE(controller.isTerminating());
    ASSERT_TRUE(quitting.wait(5000));
    EXPECT_EQ(app.finished, 1);
    EXPECT_TRUE(quitting.takeFirst().at(0).toBool());
    EXPECT_FALSE(app.working);
    EXPECT_EQ(app.quits, 1);
    // Later requests change nothing.
    EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_EQ(app.asked, 1);
    EXPECT_EQ(app.prepared, 1);
}

TEST(TerminationControllerTest, WorkThatDoesNotEndInTimeDoesNotKeepTheApplication)
{
    FakeApplication app;
    app.working = true;
    app.endsAfterCancelMs = 60000;
    TerminationController controller(app.collaborators());
    controller.setShutdownTimeoutMs(200);
    QSignalSpy quitting(&controller, &TerminationController::quitting);
    EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::system));
    ASSERT_TRUE(quitting.wait(5000));
    EXPECT_FALSE(quitting.takeFirst().at(0).toBool());
    EXPECT_EQ(app.quits, 1);
}

TEST(TerminationControllerTest, ASystemRequestStopsTheWorkWithoutAsking)
{
    FakeApplication app;
    app.working = true;
    app.endsAfterCancelMs = 50;
    TerminationController controller(app.collaborators());
    QSignalSpy quitting(&controller, &TerminationController::quitting);
    EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::system));
    EXPECT_EQ(app.asked, 0);
    EXPECT_EQ(app.shown, 0);
    EXPECT_EQ(app.prepared, 1);
    ASSERT_TRUE(quitting.wait(5000));
    EXPECT_EQ(app.quits, 1);
}

// A termination signal used to be dropped while the quit alert was open; a user who then chose
// "Keep Running" kept an application that the system had asked to end.
TEST(TerminationControllerTest, ASystemRequestWhileTheAlertIsOpenClosesItAndQuits)
{
    for (const QuitGuard::Answer answer : {QuitGuard::Answer::keepRunning, QuitGuard::Answer::stopAndQuit}) {
        FakeApplication app;
        app.working = true;
        app.endsAfterCancelMs = 50;
        app.answer = answer;
        app.alertWaits = true;
        TerminationController controller(app.collaborators());
        bool systemAccepted = false;
        app.whileAsking = [&] { systemAccepted = controller.requestQuit(TerminationController::Origin::system); };
        QSignalSpy quitting(&controller, &TerminationController::quitting);
        EXPECT_TRUE(controller.requestQuit(TerminationController::Origin::user));
        EXPECT_TRUE(systemAccepted);
        EXPECT_EQ(app.dismissals, 1);
        EXPECT_EQ(app.prepared, 1);
        ASSERT_TRUE(quitting.count() == 1 || quitting.wait(5000));
        EXPECT_EQ(app.quits, 1);
    }
}

// A second quit command while the alert is open leaves the alert to the user.
TEST(TerminationControllerTest, AUserRequestWhileTheAlertIsOpenChangesNothing)
{
    FakeApplication app;
    app.working = true;
    app.alertWaits = true;
    TerminationController controller(app.collaborators());
    bool secondAccepted = true;
    app.whileAsking = [&] {
        secondAccepted = controller.requestQuit(TerminationController::Origin::user);
        app.alertLoop->quit();
    };
    EXPECT_FALSE(controller.requestQuit(TerminationController::Origin::user));
    EXPECT_FALSE(secondAccepted);
    EXPECT_EQ(app.asked, 1);
    EXPECT_EQ(app.dismissals, 0);
    EXPECT_EQ(app.prepared, 0);
    EXPECT_TRUE(app.working);
}

} // namespace
} // namespace halvet
