#include "Engine/DefaultFileFilter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace halvet;
using Match = DefaultFileFilter::ExclusionMatch;

namespace {
constexpr qint64 gib = qint64(1) << 30;
const Match notExcluded{false, std::nullopt};
Match excludedBy(const QString &rule)
{
    return {true, rule};
}
DefaultFileFilter::Scope sizedBy(DefaultFileFilter::SizeProbe probe)
{
    DefaultFileFilter::Scope scope;
    scope.size = std::move(probe);
    return scope;
}
} // namespace

TEST(DefaultFileFilterTest, ExcludePatternsTrimAndKeepDuplicates)
{
    const QStringList custom{QStringLiteral("  *.log \t"), QString(), QStringLiteral("\n"), QStringLiteral("*.log")};
    EXPECT_EQ(DefaultFileFilter(false, custom).excludePatterns(),
              (QStringList{QStringLiteral("*.log"), QStringLiteral("*.log")}));
    const QStringList withPreset = DefaultFileFilter(true, custom).excludePatterns();
    ASSERT_EQ(withPreset.size(), 14);
    EXPECT_EQ(withPreset.first(), QStringLiteral("node_modules"));
    EXPECT_EQ(withPreset[11], QStringLiteral(".Trash"));
    EXPECT_EQ(withPreset[12], QStringLiteral("*.log"));
    // The interface the backup run goes through gives the same list.
    const DefaultFileFilter filter(true, custom);
    const FileFiltering &asInterface = filter;
    EXPECT_EQ(asInterface.excludePatterns(), withPreset);
}

TEST(DefaultFileFilterTest, PreviewRulesInOrder)
{
    QTemporaryDir scratch;
    const QString bigFile = scratch.filePath(QStringLiteral("disk.img"));
    {
        QFile file(bigFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(6 * gib)); // sparse: takes no space
    }
    const QString missing = scratch.filePath(QStringLiteral("missing"));

    struct Case
    {
        const char *name;
        bool preset;
        QStringList custom;
        QString path;
        std::optional<qint64> size;
        qint64 limit;
        Match expected;
    };
    const Case cases[] = {
        {"blank path", true, {QStringLiteral("*")}, QStringLiteral("   "), std::nullopt, 5, notExcluded},
        {"preset order decides, not the position in the path", true, {}, QStringLiteral("/w/target/x/node_modules/y"),
         std::nullopt, 0, excludedBy(QStringLiteral("node_modules"))},
        {"preset order, reversed path", true, {}, QStringLiteral("/w/node_modules/x/target"), std::nullopt, 0,
         excludedBy(QStringLiteral("node_modules"))},
        {"preset off", false, {}, QStringLiteral("/w/node_modules"), std::nullopt, 0, notExcluded},
        {"preset is case-sensitive", true, {}, QStringLiteral("/w/Node_Modules"), std::nullopt, 0, notExcluded},
        {"preset below the home folder", true, {}, QStringLiteral("~/code/.venv"), std::nullopt, 0,
         excludedBy(QStringLiteral(".venv"))},
        // restic on Linux skips no cloud placeholders, so neither does the tester.
        {"a cloud placeholder name is read like any other", true, {}, QStringLiteral("~/Docs/report.pdf.icloud"),
         std::nullopt, 5, notExcluded},
        {"size equal to the limit", false, {}, missing, 5 * gib, 5, notExcluded},
        {"one byte over the limit", false, {}, missing, 5 * gib + 1, 5,
         excludedBy(QStringLiteral("--exclude-larger-than 5G"))},
        {"the file's own size", false, {}, bigFile, std::nullopt, 5,
         excludedBy(QStringLiteral("--exclude-larger-than 5G"))},
        {"a given size wins over the file's", false, {}, bigFile, 100, 5, notExcluded},
        {"no size, missing, listed extension", false, {}, scratch.filePath(QStringLiteral("ubuntu.ISO")), std::nullopt,
         5, excludedBy(QStringLiteral("--exclude-larger-than 5G"))},
        {"no size, missing, other extension", false, {}, scratch.filePath(QStringLiteral("ubuntu.img")), std::nullopt,
         5, notExcluded},
        {"limit 0 tries no size rule", false, {}, bigFile, std::nullopt, 0, notExcluded},
        {"a limit too large for bytes never excludes", false, {}, missing, std::numeric_limits<qint64>::max(),
         std::numeric_limits<qint64>::max() / 2, notExcluded},
        {"extension pattern matches the name anywhere", false, {QStringLiteral(" *.log ")},
         QStringLiteral("/var/app/deep/x.log"), std::nullopt, 0, excludedBy(QStringLiteral("*.log"))},
        {"folder anywhere", false, {QStringLiteral("**/cache/**")}, QStringLiteral("/home/u/proj/cache/a.bin"),
         std::nullopt, 0, excludedBy(QStringLiteral("**/cache/**"))},
        {"folder anywhere as the last component", false, {QStringLiteral("**/cache/**")},
         QStringLiteral("/home/u/proj/cache"), std::nullopt, 0, excludedBy(QStringLiteral("**/cache/**"))},
        {"folder anywhere, no such component", false, {QStringLiteral("**/cache/**")},
         QStringLiteral("/home/u/proj/caches/a"), std::nullopt, 0, notExcluded},
        {"a wildcard does not cross a slash in a path pattern", false, {QStringLiteral("/data/*.tmp")},
         QStringLiteral("/data/sub/x.tmp"), std::nullopt, 0, notExcluded},
        {"path pattern", false, {QStringLiteral("/data/*.tmp")}, QStringLiteral("/data/x.tmp"), std::nullopt, 0,
         excludedBy(QStringLiteral("/data/*.tmp"))},
        {"pattern against the path as typed", false, {QStringLiteral("~/scratch/*")}, QStringLiteral("~/scratch/a"),
         std::nullopt, 0, excludedBy(QStringLiteral("~/scratch/*"))},
        {"the first custom pattern that matches", false, {QStringLiteral("*.zip"), QStringLiteral("*.tar"),
         QStringLiteral("big*")}, QStringLiteral("/x/big.tar"), std::nullopt, 0, excludedBy(QStringLiteral("*.tar"))},
        {"the preset goes before the size rule", true, {}, QStringLiteral("/w/node_modules/huge.iso"), std::nullopt, 1,
         excludedBy(QStringLiteral("node_modules"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultFileFilter(c.preset, c.custom).evaluatePath(c.path, c.size, c.limit), c.expected);
    }
}

TEST(DefaultFileFilterTest, SizeProbeStandsInForTheDisk)
{
    const DefaultFileFilter filter(false, {});
    QStringList asked;
    const auto probe = [&](qint64 size) {
        return [&asked, size](const QString &path) {
            asked.append(path);
            return size < 0 ? std::optional<qint64>() : std::optional<qint64>(size);
        };
    };
    // The probe's size decides, asked with the tilde expanded.
    EXPECT_TRUE(filter.evaluatePath(QStringLiteral("~/big.bin"), std::nullopt, 1, sizedBy(probe((qint64(1) << 30) + 1)))
                    .isExcluded);
    EXPECT_EQ(asked, QStringList{QDir::homePath() + QStringLiteral("/big.bin")});
    EXPECT_FALSE(filter.evaluatePath(QStringLiteral("~/big.bin"), std::nullopt, 1, sizedBy(probe(qint64(1) << 30)))
                     .isExcluded);
    // Nothing there: the name decides.
    EXPECT_TRUE(filter.evaluatePath(QStringLiteral("/x/disk.QCOW2"), std::nullopt, 5, sizedBy(probe(-1))).isExcluded);
    // A given size or no limit asks nothing.
    asked.clear();
    filter.evaluatePath(QStringLiteral("/x/a"), 10, 1, sizedBy(probe(0)));
    filter.evaluatePath(QStringLiteral("/x/a"), std::nullopt, 0, sizedBy(probe(0)));
    EXPECT_TRUE(asked.isEmpty());
}

// A probe left empty reads nothing (a screen's preview must not wait on the disk): a file over the
// size limit is judged by its name alone, as one whose size is unknown; the disk scope reads it.
TEST(DefaultFileFilterTest, AnEmptyProbeReadsNoDisk)
{
    QTemporaryDir scratch;
    const QString big = scratch.filePath(QStringLiteral("big.dat"));
    {
        QFile created(big);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        ASSERT_TRUE(created.resize((qint64(1) << 30) + 1)); // sparse
    }
    const DefaultFileFilter filter(false, {});
    EXPECT_FALSE(filter.evaluatePath(big, std::nullopt, 1, DefaultFileFilter::Scope()).isExcluded);
    EXPECT_TRUE(filter.evaluatePath(big, std::nullopt, 1, DefaultFileFilter::Scope::readingDisk()).isExcluded);
}

TEST(DefaultFileFilterTest, SingleFileSources)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("photos.json")); // a folder despite its name
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = scratch.filePath(QStringLiteral("Makefile"));
    {
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(DefaultFileFilter::isSingleFileSourcePath(folder, &DefaultFileFilter::folderOnDisk));
    EXPECT_TRUE(DefaultFileFilter::isSingleFileSourcePath(file, &DefaultFileFilter::folderOnDisk));
    EXPECT_TRUE(DefaultFileFilter::isSingleFileSourcePath(QStringLiteral("  ") + file + QStringLiteral("\n"),
                                                          &DefaultFileFilter::folderOnDisk));

    // Paths that do not exist: judged by name. The probe stands for an empty file system.
    const DefaultFileFilter::FolderProbe nothingThere = [](const QString &) { return std::optional<bool>(); };
    struct Case
    {
        QString entry;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("~/.ssh/config"), true},     {QStringLiteral("~/.SSH/CONFIG"), true},
        {QStringLiteral("~/.gitconfig"), true},      {QStringLiteral("/srv/settings.JSON"), true},
        {QStringLiteral("notes/todo.md"), true},     {QStringLiteral("~/certs/server.pem"), true},
        {QStringLiteral("/srv/Projects"), false},    {QStringLiteral("/srv/archive.tar"), false},
        {QString(), false},                          {QStringLiteral("   "), false},
        {QStringLiteral("/home/u/.ssh"), false},     {QStringLiteral("/srv/.json"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(DefaultFileFilter::isSingleFileSourcePath(c.entry, nothingThere), c.expected);
    }
    // The probe is asked with the tilde expanded.
    QString asked;
    DefaultFileFilter::isSingleFileSourcePath(QStringLiteral("~/x"), [&](const QString &path) {
        asked = path;
        return std::optional<bool>(true);
    });
    EXPECT_EQ(asked, QDir::homePath() + QStringLiteral("/x"));
}
