#include "Engine/DefaultFileFilter.h"
#include "Engine/DeveloperExcludePreset.h"
#include "Engine/ResticEngine.h"
#include "Persistence/BackupPlan.h"
#include "Storage/TildeExpansion.h"
#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TestPaths.h"

#include <QDir>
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
};

// What the backup of a plan keeps, by the path restic lists in the snapshot.
QSet<QString> backedUpPaths(ResticEngine &engine, const EngineConnection &connection, const BackupPlan &plan)
{
    QStringList sources;
    for (const QString &entry : plan.sourcePaths)
        sources << TildeExpansion::expand(entry);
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

// The tester's verdict on every file and folder of a small tree, against what a real backup with
// the same rules leaves out of its snapshot.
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
        plan.sourcePaths = {QStringLiteral("~/tree")};
        plan.useDeveloperExcludes = rules.preset;
        plan.customExcludes = rules.custom;
        plan.excludeCaches = false;
        plan.maxFileSizeGB = 0;
        const QSet<QString> kept = backedUpPaths(engine, connection, plan);
        ASSERT_TRUE(kept.contains(home + QStringLiteral("/tree"))) << "every rule set keeps the tree itself";

        const DefaultFileFilter filter(rules.preset, rules.custom);
        int excluded = 0;
        for (const QString &path : treePaths) {
            const bool resticLeftOut = !kept.contains(home + QLatin1Char('/') + path);
            excluded += resticLeftOut ? 1 : 0;
            const auto verdict = filter.evaluatePath(QStringLiteral("~/") + path, std::nullopt, 0, {}, plan.sourcePaths);
            EXPECT_EQ(verdict.isExcluded, resticLeftOut) << path.toStdString();
            if (verdict.isExcluded) {
                EXPECT_TRUE(verdict.matchedRule && (rules.custom.contains(*verdict.matchedRule)
                                                    || DeveloperExcludePreset::standardPatterns().contains(*verdict.matchedRule)))
                    << path.toStdString();
            }
        }
        EXPECT_GT(excluded, 0) << "a rule set that leaves nothing out shows nothing";
    }
}

} // namespace
} // namespace halvet
