#include "App/SingleInstanceGuard.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace halvet {
namespace {

class SingleInstanceGuardTest : public ::testing::Test
{
protected:
    QTemporaryDir runtime;
    QString folder() const { return runtime.path() + QStringLiteral("/app.halvet.Halvet"); }
};

// The later start asks from another thread, as another process would, while this thread's event
// loop lets the first instance answer.
bool activateFromAnotherThread(const SingleInstanceGuard &later, int timeoutMs = 5000)
{
    auto answer = std::async(std::launch::async, [&later, timeoutMs] { return later.activateRunningInstance(timeoutMs); });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QTest::qWait(10);
    return answer.get();
}

TEST_F(SingleInstanceGuardTest, ASecondStartAsksTheFirstToShowItsWindow)
{
    SingleInstanceGuard first(folder());
    ASSERT_TRUE(first.acquire()) << first.errorString().toStdString();
    EXPECT_TRUE(first.isPrimary());
    QSignalSpy activationRequested(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(folder());
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.isPrimary());
    EXPECT_TRUE(activateFromAnotherThread(second));
    EXPECT_EQ(activationRequested.count(), 1);
    EXPECT_TRUE(activateFromAnotherThread(second));
    EXPECT_EQ(activationRequested.count(), 2);

    // The runtime folder is the user's own.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceGuardTest, TheLockGoesWithTheInstanceThatHeldIt)
{
    {
        SingleInstanceGuard first(folder());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstanceGuard next(folder());
    EXPECT_TRUE(next.acquire()) << next.errorString().toStdString();
}

TEST_F(SingleInstanceGuardTest, ASocketLeftBehindDoesNotStopANewInstance)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
    QFile stale(folder() + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstanceGuard first(folder());
    EXPECT_TRUE(first.acquire()) << first.errorString().toStdString();
    QSignalSpy activationRequested(&first, &SingleInstanceGuard::activationRequested);
    SingleInstanceGuard second(folder());
    EXPECT_TRUE(activateFromAnotherThread(second));
    EXPECT_EQ(activationRequested.count(), 1);
}

TEST_F(SingleInstanceGuardTest, AnythingButTheRequestIsIgnored)
{
    SingleInstanceGuard first(folder());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activationRequested(&first, &SingleInstanceGuard::activationRequested);
    for (const QByteArray &request : {QByteArray("quit\n"), QByteArray("activate now please\n"), QByteArray(4096, 'a')}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.flush();
        QTest::qWait(50);
    }
    EXPECT_EQ(activationRequested.count(), 0);
}

TEST_F(SingleInstanceGuardTest, WithNoInstanceRunningTheRequestFailsWithinItsTime)
{
    SingleInstanceGuard lonely(folder());
    EXPECT_FALSE(lonely.activateRunningInstance(200));
}

TEST_F(SingleInstanceGuardTest, AFolderOthersCanEnterIsRefused)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    SingleInstanceGuard guard(folder());
    EXPECT_FALSE(guard.acquire());
    EXPECT_TRUE(guard.errorString().contains(QStringLiteral("not a private folder")));
}

} // namespace
} // namespace halvet
