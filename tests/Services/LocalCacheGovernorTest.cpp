/*
 * Exercises a cache governor that measures, trims and purges a folder, first directly and then
 * through the coordinator that decides when it may run. The direct tests build real files in a
 * temporary folder and set their modification times by hand, so that the order of deletion is
 * fixed. Each governor() call makes a new object on the same path, so results are judged by return
 * values and by what is left on disk. The last test holds an integrity check open on a second
 * thread, tries purge and maintenance against it, then ends the check and tries both again.
 */
#include "Services/CacheGovernorError.h"
#include "Services/LocalCacheGovernor.h"
#include "Support/ScopedEnvironment.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace halvet;
using namespace std::chrono_literals;

namespace {

constexpr qint64 unit = 1000; // one "unit" of cache in these tests

class LocalCacheGovernorTest : public ::testing::Test
{
protected:
    QTemporaryDir scratch;
    // Only the path is formed here; the folder first appears when writeFile creates it, which
    // NoFolderYet depends on.
    QString cache() const { return scratch.filePath(QStringLiteral("restic-cache")); }
    LocalCacheGovernor governor() const { return LocalCacheGovernor(cache()); }

    QString path(const QString &relative) const { return cache() + QLatin1Char('/') + relative; }

    // A failed ASSERT leaves only this helper, so the test records the failure but carries on. The
    // file is closed on return, so its full size is on disk by then.
    void writeFile(const QString &relative, qint64 size) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
    }
    // Sets an entry's own modification time (seconds since the epoch), links not followed.
    void setTime(const QString &relative, qint64 seconds) const
    {
        // The first value is the access time, the second the modification time. Creating a file
        // also renews its folder's modification time, so times must be set after all the writes.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(relative)).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }
};

} // namespace

TEST_F(LocalCacheGovernorTest, DefaultFolderIsBelowTheUsersCacheHome)
{
    {
        const test::ScopedEnvironment cacheHome("XDG_CACHE_HOME", scratch.path());
        EXPECT_EQ(LocalCacheGovernor().cacheDirectory(), scratch.path() + QStringLiteral("/app.halvet.Halvet/restic-cache"));
    }
    EXPECT_EQ(LocalCacheGovernor(QStringLiteral("/given/place")).cacheDirectory(), QStringLiteral("/given/place"));
}

TEST_F(LocalCacheGovernorTest, NoFolderYet)
{
    EXPECT_EQ(governor().currentSizeBytes(), 0);
    EXPECT_NO_THROW(governor().purge());
    EXPECT_EQ(governor().enforceCap(1), 0);
    EXPECT_FALSE(QFileInfo::exists(cache())); // never created by the governor
}

TEST_F(LocalCacheGovernorTest, SizeCountsRegularFilesOnlyAndFollowsNoLink)
{
    writeFile(QStringLiteral("a/data/00/file"), 300);
    writeFile(QStringLiteral("a/.hidden"), 20);
    writeFile(QStringLiteral("CACHEDIR.TAG"), 43);
    QTemporaryDir outside;
    QFile big(outside.filePath(QStringLiteral("big")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(5000, 'y'));
    // Closing flushes the buffer; otherwise the 5000 bytes might not be on disk yet, and a wrongly
    // followed link could go unnoticed.
    big.close();
    ASSERT_TRUE(QFile::link(big.fileName(), path(QStringLiteral("link-to-file"))));
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral("link-to-folder"))));

    // 300 + 20 + 43 = 363: hidden files count, and the links add neither their own size nor the
    // 5000 bytes behind them.
    EXPECT_EQ(governor().currentSizeBytes(), 363);
    EXPECT_EQ(LocalCacheGovernor::directorySizeBytes(path(QStringLiteral("a/data/00/file"))), 300);
    EXPECT_EQ(LocalCacheGovernor::directorySizeBytes(path(QStringLiteral("missing"))), 0);
}

TEST_F(LocalCacheGovernorTest, TrimsOldestNewestChangeFirstAndKeepsTheTag)
{
    // Ten units in four entries; the tag is the oldest of all.
    writeFile(QStringLiteral("CACHEDIR.TAG"), 43);
    writeFile(QStringLiteral("repo-old/index/1"), 3 * unit);
    writeFile(QStringLiteral("repo-mid/index/1"), 3 * unit);
    writeFile(QStringLiteral("repo-new/index/1"), 3 * unit);
    // Old folder dates, but one recently changed file inside: sorts by that change.
    writeFile(QStringLiteral("repo-touched/snapshots/1"), 1 * unit);
    setTime(QStringLiteral("CACHEDIR.TAG"), 1000);
    setTime(QStringLiteral("repo-old/index/1"), 2000);
    setTime(QStringLiteral("repo-old/index"), 2000);
    setTime(QStringLiteral("repo-old"), 2000);
    setTime(QStringLiteral("repo-mid/index/1"), 3000);
    setTime(QStringLiteral("repo-mid/index"), 3000);
    setTime(QStringLiteral("repo-mid"), 3000);
    setTime(QStringLiteral("repo-new/index/1"), 4000);
    setTime(QStringLiteral("repo-new/index"), 4000);
    setTime(QStringLiteral("repo-new"), 4000);
    setTime(QStringLiteral("repo-touched/snapshots/1"), 9000);
    // Judged by its own folder date of 100, this entry would be the first to go; only the file's
    // 9000 saves it.
    setTime(QStringLiteral("repo-touched/snapshots"), 100);
    setTime(QStringLiteral("repo-touched"), 100);
    EXPECT_EQ(LocalCacheGovernor::latestModificationDate(path(QStringLiteral("repo-touched"))).toSecsSinceEpoch(), 9000);

    // 10 units + 43 bytes against a cap of 4 units: old (3) and mid (3) go, 4 units + 43 remain,
    // still over, so new (3) goes too; the touched entry and the tag stay.
    const qint64 freed = governor().enforceCap(4 * unit);
    // Entries go whole, so trimming overshoots: 10043 - 3000 - 3000 = 4043 is still above 4000,
    // and the third deletion leaves 1043. The tag is never deleted, yet its 43 bytes count towards
    // the total and force that third step.
    EXPECT_EQ(freed, 9 * unit);
    EXPECT_FALSE(exists(QStringLiteral("repo-old")));
    EXPECT_FALSE(exists(QStringLiteral("repo-mid")));
    EXPECT_FALSE(exists(QStringLiteral("repo-new")));
    EXPECT_TRUE(exists(QStringLiteral("repo-touched/snapshots/1")));
    EXPECT_TRUE(exists(QStringLiteral("CACHEDIR.TAG")));
    EXPECT_EQ(governor().currentSizeBytes(), unit + 43);
}

TEST_F(LocalCacheGovernorTest, StopsAsSoonAsTheRestFits)
{
    writeFile(QStringLiteral("a/1"), 2 * unit);
    writeFile(QStringLiteral("b/1"), 2 * unit);
    writeFile(QStringLiteral("c/1"), 2 * unit);
    // The folder needs its date set as well as the file, because an entry ranks by the latest
    // change anywhere in it and the folder was changed just now.
    for (const auto &[entry, time] : {std::pair{"a", 10}, std::pair{"b", 20}, std::pair{"c", 30}}) {
        setTime(QString::fromLatin1(entry) + QStringLiteral("/1"), time);
        setTime(QString::fromLatin1(entry), time);
    }
    // 6000 - 2000 = 4000, and a size equal to the cap already fits, so b stays.
    EXPECT_EQ(governor().enforceCap(4 * unit), 2 * unit);
    EXPECT_FALSE(exists(QStringLiteral("a")));
    EXPECT_TRUE(exists(QStringLiteral("b")));
    EXPECT_TRUE(exists(QStringLiteral("c")));
}

TEST_F(LocalCacheGovernorTest, CapsThatTouchNothing)
{
    writeFile(QStringLiteral("a/1"), 2 * unit);
    // Zero and negative caps mean no trimming, not an empty cache; 2000 is exactly the size on
    // disk.
    for (const qint64 cap : {qint64(0), qint64(-5), 2 * unit, std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(cap);
        EXPECT_EQ(governor().enforceCap(cap), 0);
        EXPECT_TRUE(exists(QStringLiteral("a/1")));
    }
}

TEST_F(LocalCacheGovernorTest, OnlyTheTagLeftStillOverTheCapEndsQuietly)
{
    writeFile(QStringLiteral("CACHEDIR.TAG"), 500);
    writeFile(QStringLiteral("a/1"), 100);
    // Of 600 bytes only the 100 in a can go. The remaining 500 exceed the cap of 10, but that
    // raises no error.
    EXPECT_EQ(governor().enforceCap(10), 100);
    EXPECT_TRUE(exists(QStringLiteral("CACHEDIR.TAG")));
}

TEST_F(LocalCacheGovernorTest, PurgeDeletesTheFolderWithItsContents)
{
    writeFile(QStringLiteral("a/b/c"), 10);
    governor().purge();
    EXPECT_FALSE(QFileInfo::exists(cache()));
}

TEST_F(LocalCacheGovernorTest, DeletionFailureIsRaised)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from read-only folders";
    writeFile(QStringLiteral("a/1"), 100);
    // Removing a needs write permission on its parent, which 0500 takes away; reading still works,
    // so the size can be measured.
    ASSERT_EQ(::chmod(QFile::encodeName(cache()).constData(), 0500), 0);
    // EXPECT rather than ASSERT, so that the permissions are restored even when this fails and the
    // temporary folder can be removed.
    EXPECT_THROW(governor().enforceCap(10), CacheGovernorError);
    ::chmod(QFile::encodeName(cache()).constData(), 0700);
}

// The coordinator keeps the governor away from a cache that restic may be using.
TEST(CacheOperationsTest, PurgeAndMaintenanceWaitForABusyRepository)
{
    auto engine = std::make_shared<test::FakeBackupEngine>();
    test::CoordinatorHarness harness(engine);
    const RepositoryProfile location = harness.addLocation(
        QStringLiteral("Local"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
        RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    QDir().mkpath(harness.cacheDirectory() + QStringLiteral("/old"));
    QFile entry(harness.cacheDirectory() + QStringLiteral("/old/pack"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QByteArray(4096, 'x'));
    entry.close();

    std::atomic<bool> checking = false;
    // Reports that the check has reached the engine, then blocks until a stop is requested, which
    // keeps the repository busy meanwhile.
    engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &, std::stop_token stop) {
        checking = true;
        test::FakeBackupEngine::waitUntilStopped(stop);
        return IntegrityCheckResult{};
    };
    std::stop_source checkStop;
    // Without the async policy the check could be deferred until someone waits for it, and the
    // flag would never be set.
    auto check = std::async(std::launch::async, [&] {
        try {
            harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, checkStop.get_token());
        } catch (const ResticEngineError &) {
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Purging before the check is under way would find nothing busy. The deadline bounds the wait
    // if the check never starts.
    while (!checking && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(checking);

    const auto refused = test::errorOf<CoordinatorError>([&] { harness.coordinator().purgeCache(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description(),
              QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
    // Unlike purgeCache, maintenance raises nothing when the repository is busy; it skips the
    // work, engine cleanup included.
    harness.coordinator().maintainCache(1);
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 0);
    EXPECT_TRUE(QFile::exists(entry.fileName()));

    checkStop.request_stop();
    // The repository counts as busy until the check has returned, so a stop request alone is not
    // enough.
    ASSERT_EQ(check.wait_for(10s), std::future_status::ready);

    // The same call with the same argument now does its work, which shows that only the running
    // check held it back.
    harness.coordinator().maintainCache(1);
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 1);
    EXPECT_FALSE(QFile::exists(entry.fileName()));
    EXPECT_NO_THROW(harness.coordinator().purgeCache());
    EXPECT_FALSE(QFileInfo::exists(harness.cacheDirectory()));
}
