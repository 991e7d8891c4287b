#include "Views/Components/PathProbeCache.h"

#include "Support/CallHold.h"
#include "Support/EventLoopProbe.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace halvet {
namespace {

// A reader that answers only when released, as a drive that does not respond would.
struct HeldReader
{
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> calls = 0;
    std::atomic<int> answered = 0;

    PathProbeCache::Reader reader()
    {
        return [this](const QString &) {
            ++calls;
            std::unique_lock guard(lock);
            released.wait(guard, [this] { return open; });
            ++answered;
            return PathProbeCache::Entry{false, 42, std::nullopt, {}, std::nullopt};
        };
    }
    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        released.notify_all();
    }
};

TEST(PathProbeCacheTest, AnAnswerThatTakesLongNeverHoldsTheCallerAndIsAskedOnce)
{
    HeldReader held;
    PathProbeCache cache;
    cache.setReader(held.reader());
    QSignalSpy updated(&cache, &PathProbeCache::updated);

    EXPECT_EQ(cache.lookup(QStringLiteral("/slow/a")), std::nullopt);
    EXPECT_EQ(cache.lookup(QStringLiteral("/slow/a")), std::nullopt);
    cache.request(QStringLiteral("/slow/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.calls == 1; }, 5000));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(held.calls, 1);
    EXPECT_TRUE(updated.isEmpty());

    held.release();
    ASSERT_TRUE(updated.wait(5000));
    const PathProbeCache::Entry expected{false, 42, std::nullopt, {}, std::nullopt};
    EXPECT_EQ(cache.cached(QStringLiteral("/slow/a")), expected);
    EXPECT_EQ(cache.lookup(QStringLiteral("/slow/a")), expected);
    EXPECT_EQ(held.calls, 1);

    cache.clear();
    EXPECT_EQ(cache.cached(QStringLiteral("/slow/a")), std::nullopt);
}

TEST(PathProbeCacheTest, AnAnswerArrivingAfterTheCacheIsGoneIsDropped)
{
    HeldReader held;
    {
        PathProbeCache cache;
        cache.setReader(held.reader());
        cache.request(QStringLiteral("/slow/b"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.calls == 1; }, 5000));
    }
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.answered == 1; }, 5000));
    // The look-up's thread posts its answer once the reader returned; what it posted finds the
    // cache gone and touches nothing. No event tells when the post left the thread: a short grace.
    ASSERT_TRUE(test::drainPostedEvents());
    QTest::qWait(20);
    ASSERT_TRUE(test::drainPostedEvents());
}

// Look-ups on a drive that does not answer: they wait on a few shared threads, however many
// paths and visits ask, and the paths of other drives are still answered meanwhile.
TEST(PathProbeCacheTest, LookUpsThatHangHoldAFewThreadsAtMost)
{
    using namespace std::chrono_literals;
    test::CallHold drive;
    drive.hold();
    const PathProbeCache::Reader reader = [&](const QString &path) {
        if (path.startsWith(QStringLiteral("/hung/")))
            drive.pass();
        return PathProbeCache::Entry{true, 1, std::nullopt, {}, std::nullopt};
    };

    // Many paths on the drive.
    PathProbeCache cache;
    cache.setReader(reader);
    QStringList paths;
    for (int i = 0; i < 3 * PathProbeCache::kLookUpThreads; ++i) {
        paths.append(QStringLiteral("/hung/%1").arg(i));
        cache.request(paths.last());
    }
    ASSERT_TRUE(drive.waitForWaiting(PathProbeCache::kLookUpThreads));
    EXPECT_FALSE(drive.waitForWaiting(PathProbeCache::kLookUpThreads + 1, 200ms));
    drive.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(paths.cbegin(), paths.cend(), [&](const QString &path) { return cache.cached(path).has_value(); });
    }, 5000));

    // One path, asked on every visit of a screen.
    drive.hold();
    std::vector<std::unique_ptr<PathProbeCache>> visits;
    for (int visit = 0; visit < PathProbeCache::kLookUpThreads + 2; ++visit) {
        visits.push_back(std::make_unique<PathProbeCache>());
        visits.back()->setReader(reader);
        visits.back()->request(QStringLiteral("/hung/photos"));
    }
    ASSERT_TRUE(drive.waitForWaiting(1));
    PathProbeCache elsewhere;
    elsewhere.setReader(reader);
    QSignalSpy answered(&elsewhere, &PathProbeCache::updated);
    elsewhere.request(QStringLiteral("/home/ann/notes"));
    EXPECT_TRUE(answered.wait(5000));
    EXPECT_FALSE(drive.waitForWaiting(2, 200ms));
    drive.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(visits.cbegin(), visits.cend(),
                           [](const auto &visit) { return visit->cached(QStringLiteral("/hung/photos")).has_value(); });
    }, 5000));
}

TEST(PathProbeCacheTest, ARefreshKeepsEachAnswerUntilItsNewOneIsIn)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("Projects"));
    PathProbeCache cache;
    QSignalSpy updated(&cache, &PathProbeCache::updated);
    cache.request(path);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(cache.cached(path), PathProbeCache::Entry{});

    ASSERT_TRUE(QDir().mkdir(path));
    cache.refresh();
    EXPECT_EQ(cache.cached(path), PathProbeCache::Entry{});
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(cache.cached(path)->isFolder, true);
}

TEST(PathProbeCacheTest, ReadsKindAndSizeFromTheFileSystem)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("photos.json"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = scratch.filePath(QStringLiteral("data.bin"));
    {
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.write("12345");
    }
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));

    EXPECT_EQ(PathProbeCache::readFileSystem(folder).isFolder, true);
    EXPECT_EQ(PathProbeCache::readFileSystem(file), (PathProbeCache::Entry{false, 5, std::nullopt, {}, std::nullopt}));
    // The kind follows the link; the size is the link's own.
    EXPECT_EQ(PathProbeCache::readFileSystem(link).isFolder, true);
    EXPECT_EQ(PathProbeCache::readFileSystem(link).size, qint64(folder.toUtf8().size()));
    // A link names what a backup of it as a source reads.
    EXPECT_EQ(PathProbeCache::readFileSystem(link).linkTarget, folder);
    // A path with a link on its way, there or not, is named without the link as well.
    EXPECT_EQ(PathProbeCache::readFileSystem(link).resolvedPath, folder);
    EXPECT_EQ(PathProbeCache::readFileSystem(link + QStringLiteral("/not/yet")).resolvedPath, folder + QStringLiteral("/not/yet"));
    EXPECT_EQ(PathProbeCache::readFileSystem(folder).resolvedPath, std::nullopt);
    // The folders above that a valid cache tag marks, nearest first.
    const QString cached = folder + QStringLiteral("/a/b.bin");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a")));
    for (const QString &tagged : {folder, folder + QStringLiteral("/a")}) {
        QFile tag(tagged + QStringLiteral("/CACHEDIR.TAG"));
        ASSERT_TRUE(tag.open(QIODevice::WriteOnly));
        tag.write("Signature: 8a477f597d28d172789f06886806bc55");
    }
    EXPECT_EQ(PathProbeCache::readFileSystem(cached).cacheTaggedFolders,
              (QStringList{folder + QStringLiteral("/a"), folder}));
    EXPECT_EQ(PathProbeCache::readFileSystem(scratch.filePath(QStringLiteral("missing"))), PathProbeCache::Entry{});

    // Through the folder probe: unknown at first (judged as nothing there), known once answered.
    PathProbeCache cache;
    QSignalSpy updated(&cache, &PathProbeCache::updated);
    const auto probe = cache.folderProbe();
    EXPECT_EQ(probe(folder), std::nullopt);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(probe(folder), true);
}

} // namespace
} // namespace halvet
