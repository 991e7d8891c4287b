#include "Engine/BackupSourcePaths.h"
#include "Engine/CacheDirectoryTag.h"
#include "Engine/DefaultFileFilter.h"
#include "Engine/DeveloperExcludePreset.h"
#include "Engine/ResticEngine.h"
#include "Persistence/BackupPlan.h"
#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::ResticRepositoryTemplate;
using test::ResticTestRepository;
using test::ScopedEnvironment;
using test::TestPaths;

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

// Files beside the tree: what two linked sources lead to, and what no source holds.
const char *const besideFiles[] = {
    "elsewhere/real/keep.txt", "elsewhere/real/node_modules/m.js", "elsewhere/real/tagged/CACHEDIR.TAG",
    "elsewhere/real/tagged/x.bin", "elsewhere/file.txt", "elsewhere/other.txt", "outside/o.txt",
};

// A path as the tester gets it, and the path restic keeps it under (empty: no source holds it).
struct TypedPath
{
    const char *typed;
    const char *kept;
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
};

// What the backup of a plan keeps, by the path restic lists in the snapshot.
QSet<QString> backedUpPaths(ResticEngine &engine, const EngineConnection &connection, const BackupPlan &plan)
{
    // The sources as a backup run hands them to restic.
    const QStringList sources = BackupSourcePaths::resolveAll(plan.sourcePaths);
    EngineTimeBound bound;
    std::optional<QString> snapshotID;
    auto stream = engine.backup(connection, sources, plan.toBackupOptions(8));
    while (auto event = stream.next(bound.token())) {
        if (const auto *summary = event->as<BackupProgressEvent::Summary>())
            snapshotID = summary->event.snapshotID;
    }
    if (!snapshotID)
        throw std::runtime_error("the backup gave no snapshot");
    QSet<QString> paths;
    for (const ResticNode &node : engine.listSnapshotDirectory(connection, *snapshotID, std::nullopt, true, bound.token()))
        paths.insert(node.path);
    return paths;
}

// The tester's verdict on every file and folder of a small tree, on paths below sources that are
// links and on paths no source holds, against what a real backup of the plan with its own options
// (restic skipping tagged cache folders among them) leaves out of its snapshot.
TEST(ExclusionPreviewTest, AgreesWithWhatResticBacksUp)
{
    if (!ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(ResticRepositoryTemplate::unavailableReason().toStdString());
    const ResticRepositoryTemplate::Copy repository = ResticRepositoryTemplate::shared()->makeCopy();
    // A home folder whose path holds wildcard characters: a pattern written from "~" must still
    // name just this folder.
    const QString home = QDir(repository.workFolder()).filePath(QStringLiteral("h[o]me*"));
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
    };

    ResticEngine engine(TestPaths::resticExecutable());
    const EngineConnection connection =
        EngineConnection::local(repository.repositoryPath(), repository.password(), repository.cacheDirectory());
    for (const RuleSet &rules : ruleSets) {
        SCOPED_TRACE(rules.name);
        BackupPlan plan;
        plan.sourcePaths = {QStringLiteral("~/tree"), QStringLiteral("~/linkdir"), QStringLiteral("~/linkfile")};
        plan.useDeveloperExcludes = rules.preset;
        plan.customExcludes = rules.custom;
        plan.maxFileSizeGB = 0;
        ASSERT_TRUE(plan.excludeCaches) << "what every plan saved from the editor has";
        const QSet<QString> kept = backedUpPaths(engine, connection, plan);
        ASSERT_TRUE(kept.contains(home + QStringLiteral("/tree"))) << "every rule set keeps the tree itself";

        const DefaultFileFilter filter(rules.preset, rules.custom);
        DefaultFileFilter::Scope scope;
        scope.sources = plan.sourcePaths;
        scope.excludeCaches = plan.excludeCaches;
        QList<TypedPath> paths;
        QList<QByteArray> texts; // backs the pointers of `paths`
        for (const QString &path : treePaths) {
            texts.append(("~/" + path).toUtf8());
            texts.append(path.toUtf8());
        }
        for (qsizetype index = 0; index < texts.size(); index += 2)
            paths.append(TypedPath{texts.at(index).constData(), texts.at(index + 1).constData()});
        for (const TypedPath &path : besidePaths)
            paths.append(path);

        int excluded = 0;
        for (const TypedPath &path : std::as_const(paths)) {
            const QString keptAs = QString::fromUtf8(path.kept);
            const bool resticLeftOut = keptAs.isEmpty() || !kept.contains(home + QLatin1Char('/') + keptAs);
            excluded += resticLeftOut ? 1 : 0;
            const auto verdict = filter.evaluatePath(QString::fromUtf8(path.typed), std::nullopt, 0, scope);
            EXPECT_EQ(verdict.isExcluded, resticLeftOut) << path.typed;
            EXPECT_EQ(verdict.isOutsideSources, keptAs.isEmpty()) << path.typed;
            if (verdict.isExcluded && !verdict.isOutsideSources) {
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
