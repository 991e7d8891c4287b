/*
 * Runs several guards in one process on the same folder below a temporary directory. The guard
 * that acquires the folder first is primary and emits activationRequested; a later one fails to
 * acquire it and sends its request to the primary instead. Since the primary answers from the test
 * thread's event loop, the blocking request is made on a second thread while the test thread keeps
 * processing events. The other tests cover a released lock, a leftover file, malformed requests,
 * no running instance and a folder with open permissions.
 */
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

// GoogleTest builds a new fixture for each test, so no lock, socket or folder carries over.
// folder() only forms the path: a test that needs the folder beforehand creates it itself,
// otherwise acquire() does.
class SingleInstanceGuardTest : public ::testing::Test
{
protected:
    QTemporaryDir runtime;
    QString folder() const { return runtime.path() + QStringLiteral("/app.halvet.Halvet"); }
};

// The later start asks from another thread, as another process would, while this thread's event
// loop lets the first instance answer.
bool activateFromAnotherThread(const SingleInstanceGuard &later, int timeoutMs = 5000, const QString &activationToken = {},
                               const QString &startupID = {})
{
    // std::launch::async is needed: a deferred task would never report ready, and the loop below
    // would not end. Capturing by reference is fine because the function returns only after the
    // task has finished.
    auto answer = std::async(std::launch::async, [&] { return later.activateRunningInstance(timeoutMs, activationToken, startupID); });
    // Calling get() at once would block the event loop that has to answer, and the request would
    // run into its timeout.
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
    // Nothing waits between the helper's return and the count, so the signal has to be emitted by
    // the time the answer is in.
    EXPECT_TRUE(activateFromAnotherThread(second));
    EXPECT_EQ(activationRequested.count(), 1);
    EXPECT_TRUE(activateFromAnotherThread(second));
    EXPECT_EQ(activationRequested.count(), 2);

    // The runtime folder is the user's own.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    // The mask drops the file type bits; 0700 leaves the owner full access and everyone else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The launcher's tokens of the later start reach the first instance; a token that cannot be one
// (blanks, control characters, too long) is left out, the activation still goes through.
TEST_F(SingleInstanceGuardTest, TheLaunchersTokensTravelWithTheRequest)
{
    SingleInstanceGuard first(folder());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activationRequested(&first, &SingleInstanceGuard::activationRequested);
    SingleInstanceGuard second(folder());
    struct Case
    {
        QString activationToken, startupID, expectedToken, expectedStartupID;
    };
    const QString longToken(300, u'x');
    // In the fourth case a blank spoils one token and the length of 300 the other, so both arrive
    // empty, yet the request still counts as one activation.
    const QList<Case> cases{
        {QStringLiteral("kwin-1f2e3d"), QStringLiteral("host;1234;_TIME98765"), QStringLiteral("kwin-1f2e3d"),
         QStringLiteral("host;1234;_TIME98765")},
        {QString(), QStringLiteral("only-x11_TIME5"), QString(), QStringLiteral("only-x11_TIME5")},
        {QStringLiteral("only-wayland"), QString(), QStringLiteral("only-wayland"), QString()},
        {QStringLiteral("two words"), longToken, QString(), QString()},
        {QStringLiteral("line\nbreak"), QStringLiteral("tab\there"), QString(), QString()},
        {QString(), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.activationToken.toStdString() + " / " + c.startupID.left(20).toStdString());
        // The spy outlives the loop's rounds; clearing it makes the count of 1 and at(0) refer to
        // this case alone.
        activationRequested.clear();
        EXPECT_TRUE(activateFromAnotherThread(second, 5000, c.activationToken, c.startupID));
        ASSERT_EQ(activationRequested.count(), 1);
        EXPECT_EQ(activationRequested.at(0).at(0).toString(), c.expectedToken);
        EXPECT_EQ(activationRequested.at(0).at(1).toString(), c.expectedStartupID);
    }
}

TEST_F(SingleInstanceGuardTest, TheLockGoesWithTheInstanceThatHeldIt)
{
    {
        // The inner scope destroys the first guard, and that alone has to free the folder for the
        // next one.
        SingleInstanceGuard first(folder());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstanceGuard next(folder());
    EXPECT_TRUE(next.acquire()) << next.errorString().toStdString();
}

TEST_F(SingleInstanceGuardTest, ASocketLeftBehindDoesNotStopANewInstance)
{
    // The folder is made private, since acquire() refuses one that others can enter and the test
    // would then fail for the wrong reason.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
    // A plain file occupies the socket's name. The activation further down shows that the new
    // instance listens in spite of it.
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
    // In order: an unknown word, extra text after the right word, 4096 bytes without a line end, a
    // token with a blank, one field too many, and a token of 300 characters.
    for (const QByteArray &request : {QByteArray("quit\n"), QByteArray("activate now please\n"), QByteArray(4096, 'a'),
                                      QByteArray("activate\ta b\t\n"), QByteArray("activate\tone\ttwo\tthree\n"),
                                      QByteArray("activate\t") + QByteArray(300, 'x') + "\t\n"}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        // The connection is completed by the system's listen queue, so this works although the
        // first instance's event loop is not running yet.
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.flush();
        // The first instance has read it: it answers nothing and closes the connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
        // Read only after the connection has closed, when no late answer can still arrive.
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_EQ(activationRequested.count(), 0);
}

TEST_F(SingleInstanceGuardTest, WithNoInstanceRunningTheRequestFailsWithinItsTime)
{
    SingleInstanceGuard lonely(folder());
    // Called directly on this thread, as no primary here needs the event loop.
    EXPECT_FALSE(lonely.activateRunningInstance(200));
}

TEST_F(SingleInstanceGuardTest, AFolderOthersCanEnterIsRefused)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0755), 0);
    // mkdir's mode is reduced by the umask: with 077, 0755 would become 0700 and the folder would
    // be private. chmod sets the exact mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    SingleInstanceGuard guard(folder());
    EXPECT_FALSE(guard.acquire());
    EXPECT_TRUE(guard.errorString().contains(QStringLiteral("not a private folder")));
}

} // namespace
} // namespace halvet
