/*
 * Checks that copies made from one shared template repository are independent of each other. It
 * makes two copies, runs the real restic executable on each to see that it opens and lists no
 * snapshots, then backs up a file into the first and lists the second again. Without the tool the
 * test is skipped.
 */
#include "Engine/ResticProcessRunner.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(ResticRepositoryTemplateTest, CopiesAreSeparateOpenableRepositories)
{
    // Must come before shared(): a missing tool is a reason to skip, whereas a null template after
    // this point is a failure.
    if (!ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(ResticRepositoryTemplate::unavailableReason().toStdString());
    const ResticRepositoryTemplate *repositoryTemplate = ResticRepositoryTemplate::shared();
    ASSERT_NE(repositoryTemplate, nullptr);
    const ResticRepositoryTemplate::Copy first = repositoryTemplate->makeCopy();
    const ResticRepositoryTemplate::Copy second = repositoryTemplate->makeCopy();
    EXPECT_NE(first.repositoryPath(), second.repositoryPath());
    EXPECT_NE(first.cacheDirectory(), second.cacheDirectory());

    const ResticProcessRunner runner;
    // Each run takes environment, path and password from the same copy, so a copy has to open with
    // its own values alone.
    for (const auto *copy : {&first, &second}) {
        const auto snapshots = runner.run(TestPaths::resticExecutable(), {"snapshots", "--json"}, copy->resticEnvironment(),
                                          copy->repositoryPath(), {0}, {copy->password()}, 60.0);
        // restic prints an empty JSON array for a repository without snapshots; trimmed() drops
        // the line end.
        EXPECT_EQ(snapshots.stdout.trimmed(), QByteArray("[]"));
    }
    // Writing to one copy leaves the other alone.
    QFile marker(QDir(first.workFolder()).filePath("a.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("data");
    marker.close();
    runner.run(TestPaths::resticExecutable(), {"backup", "--json", "-q", first.workFolder()}, first.resticEnvironment(),
               first.repositoryPath(), {0}, {first.password()}, 60.0);
    const auto secondSnapshots = runner.run(TestPaths::resticExecutable(), {"snapshots", "--json"}, second.resticEnvironment(),
                                            second.repositoryPath(), {0}, {}, 60.0);
    EXPECT_EQ(secondSnapshots.stdout.trimmed(), QByteArray("[]"));
}

} // namespace
} // namespace halvet::test
