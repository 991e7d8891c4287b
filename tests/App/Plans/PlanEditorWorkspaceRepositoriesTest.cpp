/*
 * Checks how the exclusions tester and the sheet's warning treat paths inside the repository
 * folders of the workspace's own locations. RepositoriesEditor switches off the developer preset
 * and size limit and empties the custom rules, so the verdicts here depend on the sources and the
 * repositories. A test sets the sources and then asks for a verdict, which types the path and
 * waits for the look-ups to finish. Real folders and a real link are used, because the outcome
 * depends on where links lead.
 */
#include "Storage/RepositoryBackend.h"
#include "Support/EventLoopProbe.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Plans/PlanEditorExclusionsTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::drainPostedEvents;

// An editor over a workspace of the given locations, a new plan's draft to the first.
struct RepositoriesEditor
{
    PlanEditorSheetState sheet;
    QList<RepositoryProfile> locations;

    explicit RepositoriesEditor(const QList<std::pair<QString, QString>> &namedFolders,
                                AppLanguage language = AppLanguage::en)
    {
        for (const auto &[name, folder] : namedFolders)
            locations.append(RepositoryProfile{QUuid::createUuid(), name, RepositoryBackend::local(folder), QUuid::createUuid()});
        PlanEditorSheetState::Inputs inputs;
        inputs.language = language;
        inputs.repositories = locations;
        inputs.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connected(); };
        sheet.setInputs(inputs);
        // Takes the first location as the destination, so the list passed in must hold at least
        // one.
        sheet.setDraft(PlanDraft(std::nullopt, locations.first().id, QString()));
        PlanEditorExclusionsTabState &exclusions = *sheet.exclusions();
        exclusions.setDevCaches(false);
        exclusions.setSizeLimitIndex(0);
        exclusions.setCustomGlobsText(QString());
    }

    void setSources(const QStringList &sources)
    {
        sheet.editDraft([&](PlanDraft &draft) { draft.sources = sources; });
    }
    // What the tester says of the path once the disk has answered every look-up it asked for.
    QString verdictOf(const QString &path)
    {
        sheet.exclusions()->setLiveTestPath(path);
        settle();
        return sheet.exclusions()->verdictText();
    }
    // Waits until no look-up is out (a redraw may ask for more).
    void settle()
    {
        // Reading the verdict and the warning is what may start look-ups, and an answer that
        // reveals a link can call for another. So each round reads both, waits and handles the
        // events. The fixed five rounds keep the wait bounded.
        for (int round = 0; round < 5; ++round) {
            (void)sheet.exclusions()->verdictText();
            (void)sheet.nestedRepositoryWarning();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.pathProbes().isLookingUp(); }, 5000));
            EXPECT_TRUE(drainPostedEvents());
        }
    }
};

// A path in a storage location's repository is left out by every backup of a source that holds
// it, also when the location or the source names it through a link; the tester says so, once the
// disk has told where the links lead.
TEST(PlanEditorWorkspaceRepositoriesTest, TheTesterSaysAPathInARepositoryIsLeftOut)
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Backups/paused")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Backups/other")));
    // The link stands for the whole home folder, so each repository can be reached by two paths.
    // 'Other' is configured through the link and 'Paused' by its real path.
    ASSERT_TRUE(QFile::link(home, scratch.filePath(QStringLiteral("home-link"))));
    const QString link = scratch.filePath(QStringLiteral("home-link"));
    RepositoriesEditor editor({{QStringLiteral("Paused"), home + QStringLiteral("/Backups/paused")},
                               {QStringLiteral("Other"), link + QStringLiteral("/Backups/other")}});

    // 'paused-notes.txt' begins with the repository's name but is a sibling, so a comparison has
    // to stop at a folder boundary. In the last case the path does lie in a repository, yet the
    // source does not hold it; being outside the sources is reported first.
    const struct
    {
        const char *name;
        QString source;
        QString path;
        QString verdict;
    } cases[] = {
        {"in the repository", home, home + QStringLiteral("/Backups/paused/config"),
         QStringLiteral("Excluded: a storage location's repository")},
        {"the repository's folder", home, home + QStringLiteral("/Backups/paused"),
         QStringLiteral("Excluded: a storage location's repository")},
        {"beside it", home, home + QStringLiteral("/Backups/keep.txt"), QStringLiteral("Included in backup")},
        {"a name it begins", home, home + QStringLiteral("/Backups/paused-notes.txt"), QStringLiteral("Included in backup")},
        {"a location named through a link", home, home + QStringLiteral("/Backups/other/data"),
         QStringLiteral("Excluded: a storage location's repository")},
        {"a source that is a link", link, link + QStringLiteral("/Backups/paused/keys"),
         QStringLiteral("Excluded: a storage location's repository")},
        {"outside the sources first", home + QStringLiteral("/Documents"), home + QStringLiteral("/Backups/paused/config"),
         QStringLiteral("Outside the plan's sources")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole list of sources, so nothing from the previous case remains.
        editor.setSources({c.source});
        EXPECT_EQ(editor.verdictOf(c.path), c.verdict);
    }
    // 'Paused' is configured under the real home folder and still counts as inside this linked
    // source. The warning has a line for each location, in workspace order, and names the source
    // as it was entered: arg() puts the link's path in both places of %1.
    editor.setSources({link});
    editor.settle();
    EXPECT_EQ(editor.sheet.nestedRepositoryWarning(),
              QStringLiteral("The repository folder of 'Paused' lies inside the source '%1': the backups leave that folder "
                             "out.\nThe repository folder of 'Other' lies inside the source '%1': the backups leave that "
                             "folder out.")
                  .arg(link));

    RepositoriesEditor chinese({{QStringLiteral("Paused"), home + QStringLiteral("/Backups/paused")}}, AppLanguage::zhHans);
    // The source is the real folder this time and the repository has a single spelling, so this
    // part checks the translated verdict only.
    chinese.setSources({home});
    EXPECT_EQ(chinese.verdictOf(home + QStringLiteral("/Backups/paused/config")), QStringLiteral("已排除：存储位置的仓库"));
}

} // namespace
} // namespace halvet
