#include "CoordinatorEndToEndFixture.h"
#include "Coordinator/CoordinatorError.h"
#include "Platform/CommandLineLimit.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ResticTestRepository.h"

#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Coordinator/BackupRunOptions.h"
#include "Support/ScopedStackLimit.h"
#include "Support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::EngineTimeBound;
using test::ResticTestRepository;

class LongExcludeRuleOnResticTest : public test::CoordinatorEndToEndFixture
{
protected:
    // A rule of `bytes` bytes, written from `folder`, that leaves out its "secret.txt": the first
    // letter as a class that repeats it.
    static QString secretRule(const QString &folder, qsizetype bytes)
    {
        const QString head = folder + QStringLiteral("/[");
        const QString tail = QStringLiteral("]ecret.txt");
        return head + QStringLiteral("s").repeated(bytes - head.toUtf8().size() - tail.size()) + tail;
    }
    // The error of saving the plan, or nullopt when it is stored.
    std::optional<CoordinatorError> saveError(const BackupPlan &plan)
    {
        try {
            coordinator().saveBackupPlan(plan);
            return std::nullopt;
        } catch (const CoordinatorError &error) {
            return error;
        }
    }
};

// restic receives each rule as one argument of its command line. One of the most bytes the system
// lets an argument hold still runs and leaves out what it names; one byte more is not stored and
// fails the run of a plan that holds it all the same, before restic starts, naming the rule by
// its start.
TEST_F(LongExcludeRuleOnResticTest, ARuleUpToTheArgumentLimitRunsAndALongerOneIsRefused)
{
    EngineTimeBound bound(300s);
    const QString key = QStringLiteral("long-rule-key");
    const auto [location, repository] = createLocalLocation(QStringLiteral("Drive"), key, bound.token());
    const QString source = makeSource(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/secret.txt"), "left out");
    // A rule of so many bytes that restic cleans like a path to "secret.txt": "./" again and
    // again, and one "/" more where the count needs it.
    const auto ruleOf = [](qsizetype bytes) {
        const QString name = QStringLiteral("secret.txt");
        QString rule = QStringLiteral("./").repeated((bytes - name.size()) / 2) + name;
        if (rule.size() < bytes)
            rule.insert(1, QLatin1Char('/'));
        return rule;
    };
    const QString longest = ruleOf(CommandLineLimit::maxArgumentBytes());
    ASSERT_EQ(longest.toUtf8().size(), CommandLineLimit::maxArgumentBytes());
    const QString tooLong = ruleOf(CommandLineLimit::maxArgumentBytes() + 1);
    ASSERT_EQ(tooLong.toUtf8().size(), CommandLineLimit::maxArgumentBytes() + 1);

    BackupPlan plan = saveRetainingPlan(QStringLiteral("Notes"), location.id, {source}, RetentionPreset::keepAll);
    plan.customExcludes = {longest};
    coordinator().saveBackupPlan(plan);
    const auto accepted = runBackup(plan.id);
    ASSERT_FALSE(accepted.error) << test::describeEvents(accepted.events, names).join(QStringLiteral(" | ")).toStdString();
    const QStringList paths = ResticTestRepository(repository, key, harness->cacheDirectory()).listedPaths();
    EXPECT_TRUE(paths.contains(source + QStringLiteral("/notes.txt"))) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(paths.contains(source + QStringLiteral("/secret.txt")));

    plan.customExcludes = {QStringLiteral("*.tmp"), tooLong};
    const CoordinatorError expected = CoordinatorError::refusedExcludeRules(
        {{tooLong, RefusedRule::Reason::tooLong, CommandLineLimit::maxArgumentBytes()}});
    EXPECT_EQ(test::errorOf<CoordinatorError>([&] { coordinator().saveBackupPlan(plan); }), expected);
    EXPECT_EQ(storedPlan(plan.id).customExcludes, QStringList{longest});
    EXPECT_EQ(expected.description(),
              QStringLiteral("Invalid rule: ") + tooLong.left(40)
                  + QStringLiteral("… (too long: a rule holds at most %1 bytes)").arg(CommandLineLimit::maxArgumentBytes()));

    harness->storePlan(plan);
    const auto refused = runBackup(plan.id);
    EXPECT_EQ(test::errorAs<CoordinatorError>(refused.error), expected);
    EXPECT_TRUE(refused.events.isEmpty());
    EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), 1);
}

} // namespace
} // namespace halvet

namespace halvet {
namespace {

// A rule written through a link is passed to restic under the real path too. It is checked as the
// run passes it: the longest such pattern that an argument holds is stored, backs up with real
// restic and leaves out what it names; one byte more is refused where it is saved and by the run,
// named by its start. So for a source that is a link, a link to a link, and a folder reached by a
// second name (a drive mounted under another name, here a linked parent).
TEST_F(LongExcludeRuleOnResticTest, ARuleWrittenThroughALinkIsCheckedAsTheRunPassesIt)
{
    EngineTimeBound bound(600s);
    const QString key = QStringLiteral("linked-rule-key");
    const auto [location, repository] = createLocalLocation(QStringLiteral("Drive"), key, bound.token());
    const QString root = QFileInfo(harness->makeFolder(QStringLiteral("root"))).canonicalFilePath();
    const QString drive = root + QStringLiteral("/drive-with-a-name-much-longer-than-its-links");
    const QString real = drive + QStringLiteral("/Docs");
    ResticTestRepository::writeFile(real + QStringLiteral("/secret.txt"), "left out");
    ResticTestRepository::writeFile(real + QStringLiteral("/notes.txt"), "kept");
    ASSERT_TRUE(QFile::link(real, root + QStringLiteral("/D")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/D"), root + QStringLiteral("/H")));
    ASSERT_TRUE(QFile::link(drive, root + QStringLiteral("/m")));

    const struct
    {
        const char *name;
        QString source;
        QString writtenFrom; // the folder the rule is written from
    } cases[] = {
        {"a linked source", root + QStringLiteral("/D"), root + QStringLiteral("/D")},
        {"a link to a link", root + QStringLiteral("/H"), root + QStringLiteral("/H")},
        {"a second name of the drive", real, root + QStringLiteral("/m/Docs")},
    };
    BackupPlan plan = saveRetainingPlan(QStringLiteral("Docs"), location.id, {real}, RetentionPreset::keepAll);
    const qsizetype longer = real.toUtf8().size();
    int snapshots = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype shorter = c.writtenFrom.toUtf8().size();
        // The rule under the real path holds as many bytes as an argument may.
        const QString longest = secretRule(c.writtenFrom, CommandLineLimit::maxArgumentBytes() - (longer - shorter));
        ASSERT_TRUE(CommandLineLimit::fits(secretRule(c.writtenFrom, CommandLineLimit::maxArgumentBytes())));
        plan.sourcePaths = {c.source};
        plan.customExcludes = {QStringLiteral("*.tmp"), longest};
        ASSERT_EQ(saveError(plan), std::nullopt);
        const auto accepted = runBackup(plan.id);
        ASSERT_FALSE(accepted.error) << test::describeEvents(accepted.events, names).join(QStringLiteral(" | ")).toStdString();
        ++snapshots;
        const QStringList paths = ResticTestRepository(repository, key, harness->cacheDirectory()).listedPaths();
        EXPECT_TRUE(paths.contains(real + QStringLiteral("/notes.txt"))) << paths.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(paths.contains(real + QStringLiteral("/secret.txt")));

        const QString tooLong = secretRule(c.writtenFrom, CommandLineLimit::maxArgumentBytes() - (longer - shorter) + 1);
        plan.customExcludes = {QStringLiteral("*.tmp"), tooLong};
        const CoordinatorError expected = CoordinatorError::refusedExcludeRules(
            {{tooLong, RefusedRule::Reason::tooLong, CommandLineLimit::maxArgumentBytes()}});
        EXPECT_EQ(saveError(plan), expected);
        EXPECT_EQ(storedPlan(plan.id).customExcludes, (QStringList{QStringLiteral("*.tmp"), longest}));
        EXPECT_EQ(expected.description(),
                  QStringLiteral("Invalid rule: ") + tooLong.left(40)
                      + QStringLiteral("… (too long: a rule holds at most %1 bytes)").arg(CommandLineLimit::maxArgumentBytes()));
        harness->storePlan(plan);
        const auto refused = runBackup(plan.id);
        EXPECT_EQ(test::errorAs<CoordinatorError>(refused.error), expected);
        EXPECT_TRUE(refused.events.isEmpty());
        EXPECT_EQ(coordinator().listSnapshots(location.id, bound.token()).size(), snapshots);
    }
}

// Rules that each fit, but together fill more of restic's command line than the system starts it
// with, failed every run with "Argument list too long". The rule at which they pass it is refused
// where the plan is saved and by the run, named with the share the rules may hold; the rules
// before it run with real restic. (A lower stack limit makes the system's limit small.)
TEST_F(LongExcludeRuleOnResticTest, ManyLongRulesTogetherAreRefusedAtTheRuleThatPassesTheCommandLine)
{
    EngineTimeBound bound(600s);
    const QString key = QStringLiteral("many-rules-key");
    const auto [location, repository] = createLocalLocation(QStringLiteral("Drive"), key, bound.token());
    const QString source = QFileInfo(makeSource(QStringLiteral("source"))).canonicalFilePath();
    ResticTestRepository::writeFile(source + QStringLiteral("/secret.txt"), "left out");
    BackupPlan plan = saveRetainingPlan(QStringLiteral("Notes"), location.id, {source}, RetentionPreset::keepAll);

    const test::ScopedStackLimit smallCommandLines(1024 * 1024);
    ASSERT_TRUE(smallCommandLines.isValid());
    std::thread([&] {
        // Rules of 40,000 bytes each, more than the command line holds.
        const qsizetype limit = CommandLineLimit::maxCommandLineBytes();
        ASSERT_EQ(limit, 256 * 1024);
        QStringList rules;
        for (qsizetype bytes = 0; bytes <= limit; bytes += 40000)
            rules.append(secretRule(source, 40000 - rules.size()));
        plan.customExcludes = rules;
        const std::optional<CoordinatorError> refused = saveError(plan);
        ASSERT_TRUE(refused);
        ASSERT_EQ(refused->refusedRules().size(), 1);
        const RefusedRule named = refused->refusedRules().constFirst();
        EXPECT_EQ(named.reason, RefusedRule::Reason::tooMuchTogether);
        const qsizetype at = rules.indexOf(named.rule);
        ASSERT_GT(at, 0);
        // The rules before it hold no more than the share, with it they hold more.
        qsizetype before = 0;
        for (qsizetype index = 0; index < at; ++index)
            before += CommandLineLimit::commandLineBytes({QStringLiteral("--exclude"), rules.at(index)});
        EXPECT_LE(before, named.limitBytes);
        EXPECT_GT(before + CommandLineLimit::commandLineBytes({QStringLiteral("--exclude"), named.rule}), named.limitBytes);
        EXPECT_EQ(refused->description(), QStringLiteral("Invalid rule: ") + named.rule.left(40)
                                              + QStringLiteral("… (too long: the rules together hold at most %1 bytes)")
                                                    .arg(named.limitBytes));
        harness->storePlan(plan);
        const auto failed = runBackup(plan.id);
        EXPECT_EQ(test::errorAs<CoordinatorError>(failed.error), *refused);

        // Without the check restic cannot be started with them at all.
        ResticEngine engine(test::TestPaths::resticExecutable());
        const QStringList sources = BackupRunOptions::sourcesOf(plan);
        BackupOptions options = BackupRunOptions::of(plan, sources, {});
        options.excludes.append(options.excludes); // well over the limit
        auto stream = engine.backup(EngineConnection::local(repository, key, harness->cacheDirectory()), sources, options);
        const auto drained = CoordinatorHarness::drain(stream, bound.token());
        const std::optional<ResticEngineError> notStarted = test::errorAs<ResticEngineError>(drained.error);
        ASSERT_TRUE(notStarted);
        EXPECT_TRUE(notStarted->description().contains(QStringLiteral("Argument list too long")))
            << notStarted->description().toStdString();

        plan.customExcludes = rules.mid(0, at);
        ASSERT_EQ(saveError(plan), std::nullopt);
        const auto accepted = runBackup(plan.id);
        ASSERT_FALSE(accepted.error) << test::describeEvents(accepted.events, names).join(QStringLiteral(" | ")).toStdString();
    }).join();
    const QStringList paths = ResticTestRepository(repository, key, harness->cacheDirectory()).listedPaths();
    EXPECT_TRUE(paths.contains(source + QStringLiteral("/notes.txt"))) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(paths.contains(source + QStringLiteral("/secret.txt")));
}

} // namespace
} // namespace halvet
