#include "Platform/RestoreStagingFolder.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace halvet {
namespace {

// A restore in another process that has made its staging folder and restored into it, and then
// waits until it is killed, as the application is. Gives the staging folder's path.
class StagingProcess
{
public:
    explicit StagingProcess(const QString &folder)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(channel[0]);
            RestoreStagingFolder staging(folder);
            QFile restored(staging.path() + QStringLiteral("/restored.bin"));
            if (restored.open(QIODevice::WriteOnly) && restored.write(QByteArray(4096, 'x')) == 4096) {
                restored.close();
                const QByteArray path = QFile::encodeName(staging.path()) + '\n';
                if (::write(channel[1], path.constData(), size_t(path.size())) == path.size()) {
                    for (;;)
                        ::pause();
                }
            }
            ::_exit(1);
        }
        ::close(channel[1]);
        char c;
        while (::read(channel[0], &c, 1) == 1 && c != '\n')
            m_path.append(c);
        ::close(channel[0]);
    }
    ~StagingProcess() { kill(); }
    StagingProcess(const StagingProcess &) = delete;
    StagingProcess &operator=(const StagingProcess &) = delete;

    QString path() const { return QFile::decodeName(m_path); }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    QByteArray m_path;
};

QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A staging folder that a killed restore left goes at the next one in its folder and at start-up;
// one that a running restore holds (in another process, or in this one) stays, and so do entries
// of other names or kinds.
TEST(RestoreStagingFolderTest, AFolderAKilledRestoreLeftGoesAndOneHeldStays)
{
    QTemporaryDir state;
    QTemporaryDir home;
    ASSERT_TRUE(state.isValid() && home.isValid());
    const test::ScopedEnvironment stateHome("XDG_STATE_HOME", state.path());
    const QString folder = home.path();
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/.halvet-restore-notmine")));
    QFile file(folder + QStringLiteral("/.halvet-restore-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/.halvet-restore-notmine"), folder + QStringLiteral("/.halvet-restore-link")));
    const QStringList others{QStringLiteral(".halvet-restore-file"), QStringLiteral(".halvet-restore-link")};

    StagingProcess killed(folder);
    StagingProcess running(folder);
    ASSERT_FALSE(killed.path().isEmpty());
    ASSERT_FALSE(running.path().isEmpty());
    killed.kill();
    const QString leftover = QFileInfo(killed.path()).fileName();
    const QString held = QFileInfo(running.path()).fileName();

    // The next restore in the folder: the leftover goes (with what it held), the running one's stays.
    {
        const RestoreStagingFolder next(folder);
        const QString own = QFileInfo(next.path()).fileName();
        QStringList expected = others + QStringList{held, own};
        expected.sort();
        EXPECT_EQ(namesIn(folder), expected);
        // Its own, held while it lasts, survives another sweep.
        RestoreStagingFolder::removeStale(folder);
        EXPECT_TRUE(QFileInfo::exists(next.path()));
    }
    QStringList expected = others + QStringList{held};
    expected.sort();
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_FALSE(namesIn(folder).contains(leftover));

    // At start-up, from the record: once the other restore is killed too, its folder goes, and
    // the record no longer names the folder.
    EXPECT_EQ(QFile::exists(RestoreStagingFolder::recordPath()), true);
    running.kill();
    RestoreStagingFolder::sweepRecorded();
    EXPECT_EQ(namesIn(folder), others);
    RestoreStagingFolder::sweepRecorded();
    EXPECT_FALSE(QFile::exists(RestoreStagingFolder::recordPath()));
}

} // namespace
} // namespace halvet
