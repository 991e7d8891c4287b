#include "Engine/CacheDirectoryTag.h"
#include "Engine/DefaultFileFilter.h"
#include "Engine/DeveloperExcludePreset.h"
#include "Persistence/BackupPlan.h"
#include "Support/MissingTestTool.h"
#include "Support/PlanBackupListing.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace halvet {
namespace {

using test::PlanBackupListing;
using test::ResticRepositoryTemplate;
using test::ResticTestRepository;
using test::ScopedEnvironment;

// Files of the tree below the home folder; their folders come with them. Names a pattern
// could read specially ("~", "$HOME", "[a]") are there as plain names.
const char *const treeFiles[] = {
    "docs/build/spec.pdf", "docs/readme.txt",      "proj/logs/important.txt", "proj/main.c",
    "Documents/a.pdf",     "Documents/notes.txt",  "x/Documents/b.pdf",       "u/secret",
    "u/v/secret",          "u/keep.txt",           "a/node_modules/m.js",     "a/node_modules/lib/deep/m.js",
    "a/src/m.js",          "cache/c.bin",          "cachex/c.bin",            "Downloads/d.txt",
    "Downloads/keep.txt",  "build/z.o",            "target/out.bin",          "w/target/t.txt",
    "~/literal.txt",       "$HOME/h.txt",          "[a]/bracket.txt",         "b.tat",
    "ab.txt",
    // Cache tags: a valid one (at two depths), one signed otherwise and one too short.
    "cachedir/CACHEDIR.TAG", "cachedir/data.bin",      "cachedir/sub/deep.bin",   "a/tagged/CACHEDIR.TAG",
    "a/tagged/t.txt",        "badtag/CACHEDIR.TAG",    "badtag/kept.bin",         "shorttag/CACHEDIR.TAG",
    "shorttag/kept.bin",
};

// Files beside the tree: what the linked sources lead to, a decoy where a relative link read by
// text would lead, what a link inside the tree leads to, and what no source holds.
const char *const besideFiles[] = {
    "elsewhere/real/keep.txt", "elsewhere/real/node_modules/m.js", "elsewhere/real/tagged/CACHEDIR.TAG",
    "elsewhere/real/tagged/x.bin", "elsewhere/file.txt", "elsewhere/other.txt", "outside/o.txt",
    "data/other/real.txt", "data/other/skip/s.txt", "other/decoy.txt", "elsewhere/inside/i.txt",
};

// A path as the tester gets it, and the path restic keeps it under (empty: not kept, as no source
// holds it or, with `behindLink`, as it lies behind a link inside a source).
struct TypedPath
{
    const char *typed;
    const char *kept;
    bool behindLink = false;
};
const TypedPath besidePaths[] = {
    {"~/linkdir", "elsewhere/real"},
    {"~/linkdir/keep.txt", "elsewhere/real/keep.txt"},
    {"~/linkdir/node_modules/m.js", "elsewhere/real/node_modules/m.js"},
    {"~/linkdir/tagged/CACHEDIR.TAG", "elsewhere/real/tagged/CACHEDIR.TAG"},
    {"~/linkdir/tagged/x.bin", "elsewhere/real/tagged/x.bin"},
    {"~/elsewhere/real/keep.txt", "elsewhere/real/keep.txt"},
    {"~/linkfile", "elsewhere/file.txt"},
    {"~/elsewhere/file.txt", "elsewhere/file.txt"},
    {"~/elsewhere/other.txt", ""},
    {"~/outside/o.txt", ""},
    {"~/outside", ""},
    // "~/work" leads to "~/data/work", where "proj" is the relative link "../other".
    {"~/work/proj/real.txt", "data/other/real.txt"},
    {"~/work/proj/skip/s.txt", "data/other/skip/s.txt"},
    {"~/data/other/real.txt", "data/other/real.txt"},
    {"~/other/decoy.txt", ""},
    // Links inside a source are kept as links; what they lead to is read where it is.
    {"~/tree/innerlink/i.txt", "", true},
    {"~/elsewhere/inside/i.txt", ""},
    {"~/tree/tolinked/keep.txt", "elsewhere/real/keep.txt"},
    // Another link to a source.
    {"~/treelink", "tree"},
    {"~/treelink/docs/readme.txt", "tree/docs/readme.txt"},
};

// The tester's verdict on every file and folder of a small tree, on paths below sources that are
// links (one a relative link below a linked folder), on paths behind links inside a source or
// typed through another link, and on paths no source holds, against what a real backup of the plan
// with its own options (restic skipping tagged cache folders among them, the rules written through
// links) leaves out of its snapshot.
TEST(ExclusionPreviewTest, AgreesWithWhatResticBacksUp)
{
    if (!ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(ResticRepositoryTemplate::unavailableReason().toStdString());
    QTemporaryDir scratch;
    // A home folder whose path holds wildcard characters: a pattern written from "~" must still
    // name just this folder.
    const QString home = QDir(QFileInfo(scratch.path()).canonicalFilePath()).filePath(QStringLiteral("h[o]me*"));
    const ScopedEnvironment homeFolder("HOME", home);
    ASSERT_EQ(QDir::homePath(), home);
    for (const char *file : treeFiles)
        ResticTestRepository::writeFile(home + QStringLiteral("/tree/") + QString::fromUtf8(file), "x");
    for (const char *file : besideFiles)
        ResticTestRepository::writeFile(home + QLatin1Char('/') + QString::fromUtf8(file), "x");
    const QByteArray tag = CacheDirectoryTag::signature() + "\n# This file is a cache directory tag.\n";
    for (const char *file : {"tree/cachedir/CACHEDIR.TAG", "tree/a/tagged/CACHEDIR.TAG", "elsewhere/real/tagged/CACHEDIR.TAG"})
        ResticTestRepository::writeFile(home + QLatin1Char('/') + QString::fromUtf8(file), tag);
    ResticTestRepository::writeFile(home + QStringLiteral("/tree/badtag/CACHEDIR.TAG"), tag.left(42) + "X\n");
    ResticTestRepository::writeFile(home + QStringLiteral("/tree/shorttag/CACHEDIR.TAG"), "Signature: 8a477f");
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere/real"), home + QStringLiteral("/linkdir")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere/file.txt"), home + QStringLiteral("/linkfile")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/data/work")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/data/work"), home + QStringLiteral("/work")));
    ASSERT_EQ(::symlink("../other", QFile::encodeName(home + QStringLiteral("/data/work/proj")).constData()), 0);
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere/inside"), home + QStringLiteral("/tree/innerlink")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere/real"), home + QStringLiteral("/tree/tolinked")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/tree"), home + QStringLiteral("/treelink")));

    QStringList treePaths; // below "~/tree", files and folders
    QDirIterator entries(home + QStringLiteral("/tree"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        treePaths << entries.next().mid(home.size() + 1);
    treePaths.sort();

    struct RuleSet
    {
        const char *name;
        bool preset;
        QStringList custom;
        // What restic must leave out with these rules.
        QStringList leftOut = {};
    };
    const RuleSet ruleSets[] = {
        {"no patterns: the cache tags alone", false, {}},
        {"names, folders and wildcards at any depth", false,
         {QStringLiteral("build"), QStringLiteral("logs"), QStringLiteral("Documents/*.pdf"), QStringLiteral("*/secret"),
          QStringLiteral("**/node_modules"), QStringLiteral("cache/")}},
        {"patterns from the home folder", false,
         {QStringLiteral("~/tree/Downloads/*"), QStringLiteral("!~/tree/Downloads/keep.txt"), QStringLiteral("~/tree/x")}},
        {"character classes, single characters and a double wildcard inside", false,
         {QStringLiteral("[^a-z]*s"), QStringLiteral("[!a]"), QStringLiteral("?.t?t"), QStringLiteral("a/**/m.js"),
          QStringLiteral("\\[a]")}},
        {"taking back and cleaned patterns", false,
         {QStringLiteral("u/*"), QStringLiteral("!u/secret"), QStringLiteral("./proj/logs/.."),
          QStringLiteral("cachex/"), QStringLiteral("!cachex/c.bin")}},
        {"environment variables and a tilde inside are plain names", false,
         {QStringLiteral("$HOME"), QStringLiteral("${HOME}/tree/u"), QStringLiteral("tree/~"), QStringLiteral("~x")}},
        {"the developer preset with a pattern taking part of it back", true,
         {QStringLiteral("!w/target"), QStringLiteral("*.bin")}},
        {"patterns written through links, as the plan shows the paths", false,
         {QStringLiteral("~/work/proj/skip"), QStringLiteral("~/linkdir/keep.txt"), QStringLiteral("~/linkdir/node_modules/*"),
          QStringLiteral("!~/linkdir/node_modules/m.js"), QStringLiteral("~/treelink/docs/build")},
         {QStringLiteral("data/other/skip/s.txt"), QStringLiteral("elsewhere/real/keep.txt"),
          QStringLiteral("tree/docs/build/spec.pdf")}},
    };

    for (const RuleSet &rules : ruleSets) {
        SCOPED_TRACE(rules.name);
        BackupPlan plan;
        plan.sourcePaths = {QStringLiteral("~/tree"), QStringLiteral("~/linkdir"), QStringLiteral("~/linkfile"),
                            QStringLiteral("~/work/proj")};
        plan.useDeveloperExcludes = rules.preset;
        plan.customExcludes = rules.custom;
        plan.maxFileSizeGB = 0;
        ASSERT_TRUE(plan.excludeCaches) << "what every plan saved from the editor has";
        const QSet<QString> kept = PlanBackupListing::keptPaths(plan);
        ASSERT_TRUE(kept.contains(home + QStringLiteral("/tree"))) << "every rule set keeps the tree itself";
        // The relative link below a linked folder is read where the kernel says it leads.
        EXPECT_TRUE(kept.contains(home + QStringLiteral("/data/other/real.txt")));
        EXPECT_FALSE(kept.contains(home + QStringLiteral("/other/decoy.txt")));
        EXPECT_TRUE(kept.contains(home + QStringLiteral("/tree/innerlink")));
        EXPECT_FALSE(kept.contains(home + QStringLiteral("/tree/innerlink/i.txt")));
        for (const QString &path : rules.leftOut)
            EXPECT_FALSE(kept.contains(home + QLatin1Char('/') + path)) << path.toStdString();

        const DefaultFileFilter filter(rules.preset, rules.custom);
        DefaultFileFilter::Scope scope = DefaultFileFilter::Scope::readingDisk(plan.sourcePaths);
        scope.excludeCaches = plan.excludeCaches;
        QList<TypedPath> paths;
        QList<QByteArray> texts; // backs the pointers of `paths`
        for (const QString &path : treePaths) {
            texts.append(("~/" + path).toUtf8());
            texts.append(path.toUtf8());
        }
        for (qsizetype index = 0; index < texts.size(); index += 2)
            paths.append(TypedPath{texts.at(index).constData(), texts.at(index + 1).constData(), false});
        for (const TypedPath &path : besidePaths)
            paths.append(path);

        int excluded = 0;
        for (const TypedPath &path : std::as_const(paths)) {
            const QString keptAs = QString::fromUtf8(path.kept);
            const bool resticLeftOut = keptAs.isEmpty() || !kept.contains(home + QLatin1Char('/') + keptAs);
            excluded += resticLeftOut ? 1 : 0;
            const auto verdict = filter.evaluatePath(QString::fromUtf8(path.typed), std::nullopt, 0, scope);
            EXPECT_EQ(verdict.isExcluded, resticLeftOut) << path.typed;
            EXPECT_EQ(verdict.isOutsideSources, keptAs.isEmpty() && !path.behindLink) << path.typed;
            EXPECT_EQ(verdict.isBehindLink, path.behindLink) << path.typed;
            if (verdict.isExcluded && !verdict.isOutsideSources && !verdict.isBehindLink) {
                EXPECT_TRUE(verdict.matchedRule && (rules.custom.contains(*verdict.matchedRule)
                                                    || DeveloperExcludePreset::standardPatterns().contains(*verdict.matchedRule)
                                                    || *verdict.matchedRule == DefaultFileFilter::cacheTagRule()))
                    << path.typed;
            }
        }
        // The tags are what restic reads them to be: the valid one empties its folder but for the
        // tag, the others mark nothing.
        if (rules.custom.isEmpty() && !rules.preset) {
            EXPECT_TRUE(kept.contains(home + QStringLiteral("/tree/cachedir/CACHEDIR.TAG")));
            EXPECT_FALSE(kept.contains(home + QStringLiteral("/tree/cachedir/data.bin")));
            EXPECT_TRUE(kept.contains(home + QStringLiteral("/tree/badtag/kept.bin")));
            EXPECT_TRUE(kept.contains(home + QStringLiteral("/tree/shorttag/kept.bin")));
        }
        EXPECT_GT(excluded, 0) << "a rule set that leaves nothing out shows nothing";
    }
}

} // namespace
} // namespace halvet
