#include "Views/Components/PathProbeCache.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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
            return PathProbeCache::Entry{false, 42};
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
    QTest::qWait(20);
    EXPECT_EQ(held.calls, 1);
    EXPECT_TRUE(updated.isEmpty());

    held.release();
    ASSERT_TRUE(updated.wait(5000));
    const PathProbeCache::Entry expected{false, 42};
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
    // Give the look-up's thread time to find the cache gone; nothing may touch it.
    QTest::qWait(50);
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
    EXPECT_EQ(PathProbeCache::readFileSystem(file), (PathProbeCache::Entry{false, 5}));
    // The kind follows the link; the size is the link's own.
    EXPECT_EQ(PathProbeCache::readFileSystem(link).isFolder, true);
    EXPECT_EQ(PathProbeCache::readFileSystem(link).size, qint64(folder.toUtf8().size()));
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
