#include "CoordinatorEndToEndFixture.h"
#include "Coordinator/CoordinatorError.h"
#include "Platform/CommandLineLimit.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ResticTestRepository.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::EngineTimeBound;
using test::ResticTestRepository;

class LongExcludeRuleOnResticTest : public test::CoordinatorEndToEndFixture
{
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
    const CoordinatorError expected = CoordinatorError::refusedExcludeRules({tooLong});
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
