/*
 * Drives the sources, destinations, exclusions and policy tabs of the plan editor through their
 * state objects, and checks the draft, rows and texts that come back. Each test builds a Tabs
 * fixture with one sheet; the tabs share that sheet's draft, so an edit made in one tab can change
 * what another shows. Answers about files arrive from the sheet's path probe cache later than the
 * call that asks for them, so tests that depend on the disk poll for the answer before they
 * assert. Two tests also take restic's own behaviour as the measure and are skipped where it is
 * unavailable.
 */
#include "Storage/RepositoryBackend.h"
#include "Support/EventLoopProbe.h"
#include "Views/Components/PathProbeCache.h"
#include "Storage/TildeExpansion.h"
#include "Views/Plans/PlanEditorExclusionsTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "Services/FilePicker.h"
#include "Engine/DefaultFileFilter.h"
#include "Support/MissingTestTool.h"
#include "Support/ResticExcludeRefusal.h"
#include "Support/PlanBackupListing.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Persistence/BackupPlan.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace halvet {
namespace {

using test::drainPostedEvents;

// An editor over three locations with different connection states, its draft pointing at the NAS
// alone and holding no sources yet. The status callback captures `this`, so a Tabs has to stay
// where it was constructed. The profiles are declared before the sheet and so outlive it, which
// keeps the ids that the callback compares valid for as long as the sheet can ask.
struct Tabs
{
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")),
                          QUuid::createUuid()};
    RepositoryProfile drive{QUuid::createUuid(), QStringLiteral("Drive"),
                            RepositoryBackend::local(QStringLiteral("/media/u/drive")), QUuid::createUuid()};
    RepositoryProfile cloud{QUuid::createUuid(), QStringLiteral("Cloud"), RepositoryBackend::local(QStringLiteral("/srv/cloud")),
                            QUuid::createUuid()};
    PlanEditorSheetState sheet;

    explicit Tabs(AppLanguage language = AppLanguage::en)
    {
        PlanEditorSheetState::Inputs inputs;
        inputs.language = language;
        inputs.repositories = {nas, drive, cloud};
        // Matches by id rather than by name. The NAS takes the last return, as would a location
        // that is neither of the other two.
        inputs.connectionStatus = [this](const RepositoryProfile &location) {
            if (location.id == drive.id)
                return LocationConnectionStatus::credentialsIncomplete();
            if (location.id == cloud.id)
                return LocationConnectionStatus::unmounted();
            return LocationConnectionStatus::connected();
        };
        sheet.setInputs(inputs);
        sheet.setDraft(PlanDraft(std::nullopt, nas.id, QString()));
    }

    QStringList sourcePaths() const { return sheet.draft().sources; }
    // Asks for the rows anew on each call, so a test can poll it inside qWaitFor and see a symbol
    // change once the disk has answered. The list follows the order of the sources, which lets
    // callers pick a row by index.
    QStringList symbols() const
    {
        QStringList symbols;
        for (const QVariant &row : sheet.sources()->rows())
            symbols.append(row.toMap().value(QStringLiteral("symbol")).toString());
        return symbols;
    }
};

TEST(PlanEditorSourcesTabTest, PathsAreAddedOnceInOrderAndKeptAsTyped)
{
    Tabs tabs;
    PlanEditorSourcesTabState &sources = *tabs.sheet.sources();
    EXPECT_TRUE(sources.isEmpty());
    sources.addPaths({QStringLiteral("/home/u/Projects")});
    // Called twice on purpose: the second call finds its three paths listed and must add none, so
    // the list below ends at four entries.
    sources.addDeveloperConfigs();
    sources.addDeveloperConfigs();
    EXPECT_EQ(tabs.sourcePaths(), (QStringList{QStringLiteral("/home/u/Projects"), QStringLiteral("~/.ssh"),
                                               QStringLiteral("~/.kube"), QStringLiteral("~/.gitconfig")}));

    // One pick of several folders, one of them listed already and one chosen twice.
    sources.addPaths({QStringLiteral("/home/u/.ssh"), QStringLiteral("/home/u/Projects"), QStringLiteral("/home/u/.ssh")});
    // mid(4) skips the four paths from before. Comparing the whole remainder with a single entry
    // also fails if the repeated folder was added twice or Projects came in again: three picked
    // paths leave one new row.
    EXPECT_EQ(tabs.sourcePaths().mid(4), QStringList{QStringLiteral("/home/u/.ssh")});

    // Typed: trimmed, the field emptied, also when the path was there already.
    sources.setManualPathInput(QStringLiteral("  ~/Notes \n"));
    // The commit is allowed because something is left after trimming; the spaces and the line
    // break around '~/Notes' must not reach the draft, while the '~' stays unexpanded there.
    EXPECT_TRUE(sources.canCommitManualPath());
    sources.commitManualPath();
    EXPECT_EQ(tabs.sourcePaths().last(), QStringLiteral("~/Notes"));
    EXPECT_TRUE(sources.manualPathInput().isEmpty());
    sources.setManualPathInput(QStringLiteral("~/Notes"));
    sources.commitManualPath();
    EXPECT_EQ(tabs.sourcePaths().count(QStringLiteral("~/Notes")), 1);
    EXPECT_TRUE(sources.manualPathInput().isEmpty());
    sources.setManualPathInput(QStringLiteral("   "));
    EXPECT_FALSE(sources.canCommitManualPath());
    // With only blanks typed the commit does nothing at all, and the field keeps its three spaces.
    // That differs from a path already listed, which adds no row but still empties the field.
    sources.commitManualPath();
    EXPECT_EQ(sources.manualPathInput(), QStringLiteral("   "));

    // Removing the middle one of three keeps the others in order.
    tabs.sheet.editDraft([](PlanDraft &draft) {
        draft.sources = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    });
    sources.remove(1);
    EXPECT_EQ(tabs.sourcePaths(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // Only two rows are left, so index 5 lies past the end; remove must ignore it rather than fail
    // or take the last row.
    sources.remove(5);
    EXPECT_EQ(tabs.sourcePaths().size(), 2);
}

TEST(PlanEditorSourcesTabTest, ChooseFolderOffersFoldersAndAddFileFiles)
{
    // ExistingFiles lets several files be chosen at once. QFileDialog has no matching mode for
    // several folders, so the folder case relies on the selection mode of the list inside the
    // dialog, checked below.
    const struct
    {
        bool chooseDirectories;
        QFileDialog::FileMode mode;
    } cases[] = {{true, QFileDialog::Directory}, {false, QFileDialog::ExistingFiles}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.chooseDirectories);
        Tabs tabs;
        PlanEditorSourcesTabState &sources = *tabs.sheet.sources();
        sources.pick(entry.chooseDirectories);
        QFileDialog *dialog = sources.picker().dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), entry.mode);
        EXPECT_EQ(dialog->testOption(QFileDialog::ShowDirsOnly), entry.chooseDirectories);
        // Dot folders such as ~/.ssh are common sources, and without the Hidden filter the dialog
        // would not list them.
        EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
        // 'listView' is the object name of the list in Qt's own widget dialog. A native dialog has
        // no such child, so this lookup also requires that the picker uses Qt's one.
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Ends the pick without a choice, before this round's Tabs and its picker are destroyed.
        dialog->reject();
    }
}

TEST(PlanEditorSourcesTabTest, SymbolsFollowTheNameUntilTheDiskAnswers)
{
    QTemporaryDir scratch;
    // The two real entries are chosen so that their names mislead: 'settings.json' looks like a
    // file but is a folder, and 'Makefile' has no extension but is a file. A symbol that flips can
    // then only come from the disk's answer.
    const QString folderNamedLikeAFile = scratch.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(QDir().mkdir(folderNamedLikeAFile));
    const QString plainFile = scratch.filePath(QStringLiteral("Makefile"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    Tabs tabs;
    // Atomic, so that the count holds whichever thread the reader runs on.
    std::atomic<int> reads = 0;
    // The exclusions tab looks its test path up once its typing pause ends, and the rules' check
    // the folders its patterns name; only sources count.
    const QStringList sources{scratch.filePath(QStringLiteral("missing/.zshrc")), QStringLiteral("~/no-such-dir/todo.MD"),
                              scratch.filePath(QStringLiteral("Projects")), folderNamedLikeAFile, plainFile};
    QSet<QString> counted;
    for (const QString &source : sources)
        counted.insert(TildeExpansion::expand(source));
    // Installed before the sources are added, so that their first look-ups are counted too. It
    // still reads the real disk, since the test needs true answers for the last two paths.
    tabs.sheet.pathProbes().setReader([&](const QString &path) {
        if (counted.contains(path))
            ++reads;
        return PathProbeCache::readFileSystem(path);
    });
    QSignalSpy rowsChanged(tabs.sheet.sources(), &PlanEditorSourcesTabState::rowsChanged);
    tabs.sheet.sources()->addPaths(sources);
    // Drawn at once, by name.
    EXPECT_EQ(tabs.symbols(), (QStringList{QStringLiteral("folder.fill"), QStringLiteral("doc.text.fill"),
                                           QStringLiteral("folder.fill"), QStringLiteral("doc.text.fill"),
                                           QStringLiteral("folder.fill")}));
    // Rows 3 and 4 are the ones whose guess was wrong, so waiting for both to flip shows that the
    // disk overrules the name in either direction.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.symbols().at(3) == QStringLiteral("folder.fill")
                                             && tabs.symbols().at(4) == QStringLiteral("doc.text.fill"); },
                                5000));
    // Each path is read once, however often the rows are drawn again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 5; }, 5000)) << reads;
    // Answers still queued for the sheet are handled before the count is taken as the baseline; a
    // redraw they cause that read the disk again would otherwise show up only later and blur the
    // comparison.
    ASSERT_TRUE(drainPostedEvents());
    const int readsAfterAnswers = reads;
    EXPECT_EQ(readsAfterAnswers, 5);
    // Two edits that must not cause a new read: a changed plan name, which leaves the sources
    // alone, and a path that is in the list already and whose answer is known.
    tabs.sheet.setName(QStringLiteral("redraw"));
    tabs.sheet.sources()->addPaths({plainFile});
    ASSERT_TRUE(drainPostedEvents());
    // A look-up started for a known path would be pending until it answered, its read counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tabs.sheet.pathProbes().isLookingUp(); }, 5000));
    EXPECT_EQ(reads, readsAfterAnswers);
}

// In the editor too, a source whose links lead round in a loop says so rather than naming itself.
TEST(PlanEditorSourcesTabTest, ASourceWhoseLinksLoopSaysSo)
{
    QTemporaryDir scratch;
    const QString loopA = scratch.filePath(QStringLiteral("loopa"));
    const QString loopB = scratch.filePath(QStringLiteral("loopb"));
    // QFile::link takes the target first and the link's name second. 'loopa' is made while 'loopb'
    // does not exist yet, which a symbolic link allows; the second call closes the circle.
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    Tabs tabs;
    tabs.sheet.sources()->addPaths({loopA});
    // Gives an empty string while there are no rows, because first() on an empty list is not
    // allowed. The same lambda supplies the failure message, so a timeout shows the text that was
    // there instead.
    const auto firstTarget = [&] {
        const QVariantList rows = tabs.sheet.sources()->rows();
        return rows.isEmpty() ? QString() : rows.first().toMap().value(QStringLiteral("linkTarget")).toString();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return firstTarget() == QStringLiteral("↻ Its links lead round in a loop: nothing to back up"); }, 5000))
        << firstTarget().toStdString();
}

TEST(PlanEditorSourcesTabTest, KnownDotFilesCountAsFilesWhenMissing)
{
    Tabs tabs;
    // An empty entry stands for a path that is not there. Replacing the reader keeps the result
    // independent of whether the machine running the test has a ~/.zshrc or a ~/Projects.
    tabs.sheet.pathProbes().setReader([](const QString &) { return PathProbeCache::Entry{}; });
    tabs.sheet.sources()->addPaths({QStringLiteral("~/.zshrc"), QStringLiteral("~/Projects")});
    // '~/.zshrc' is shown as a file here, while a '.zshrc' inside a scratch folder is drawn as a
    // folder in the symbols test above: the place counts as well as the name.
    EXPECT_EQ(tabs.symbols(), (QStringList{QStringLiteral("doc.text.fill"), QStringLiteral("folder.fill")}));
}

TEST(PlanEditorDestinationsTabTest, RowsInWorkspaceOrderAndTheSwitchRules)
{
    Tabs tabs;
    PlanEditorDestinationsTabState &destinations = *tabs.sheet.destinations();
    const QVariantList rows = destinations.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("name")], QStringLiteral("NAS"));
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("address")], QStringLiteral("/srv/nas"));
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("preset")], QStringLiteral("local"));
    // Only incomplete secrets get the badge; an unmounted drive does not.
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("credentialsNeeded")], false);
    EXPECT_EQ(rows[1].toMap()[QStringLiteral("credentialsNeeded")], true);
    EXPECT_EQ(rows[2].toMap()[QStringLiteral("credentialsNeeded")], false);
    EXPECT_EQ(destinations.selection(), (QVariantList{true, false, false}));

    // setDestination identifies a location by its id written without braces, whereas
    // QUuid::toString adds them by default, so the format has to be given here.
    const auto id = [](const RepositoryProfile &location) { return location.id.toString(QUuid::WithoutBraces); };
    QSignalSpy selectionChanged(&destinations, &PlanEditorDestinationsTabState::selectionChanged);
    // The only destination stays on, and the switch is told to show it again.
    destinations.setDestination(id(tabs.nas), false);
    EXPECT_EQ(tabs.sheet.draft().destinationIDs, QList<QUuid>{tabs.nas.id});
    // One signal although the draft is unchanged. The refused edit has to be announced, or a
    // switch that the user has just flipped would go on showing 'off' for a location that is still
    // a destination.
    EXPECT_EQ(selectionChanged.size(), 1);

    // Switched on twice, so a location appended without a check would show as a third id in the
    // draft.
    destinations.setDestination(id(tabs.cloud), true);
    destinations.setDestination(id(tabs.cloud), true);
    EXPECT_EQ(tabs.sheet.draft().destinationIDs, (QList<QUuid>{tabs.nas.id, tabs.cloud.id}));
    // Switching the primary off makes the next one primary; on again, it goes last.
    destinations.setDestination(id(tabs.nas), false);
    EXPECT_EQ(tabs.sheet.draft().destinationIDs, QList<QUuid>{tabs.cloud.id});
    destinations.setDestination(id(tabs.nas), true);
    EXPECT_EQ(tabs.sheet.draft().destinationIDs, (QList<QUuid>{tabs.cloud.id, tabs.nas.id}));
    // The selection is in workspace order (NAS, Drive, Cloud), while the draft now holds Cloud
    // before NAS. Switching order therefore changes which destination is primary but not where the
    // rows stand.
    EXPECT_EQ(destinations.selection(), (QVariantList{true, false, true}));
    // The title counts the chosen destinations, two here, not the three locations in the
    // workspace.
    EXPECT_EQ(tabs.sheet.tabTitles().at(1), QStringLiteral("Destinations (2)"));

    Tabs chinese(AppLanguage::zhHans);
    EXPECT_EQ(chinese.sheet.destinations()->credentialsNeededText(), QStringLiteral("待补填密钥"));
    EXPECT_EQ(chinese.sheet.destinations()->addLocationText(), QStringLiteral("+ 新增存储位置"));
}

TEST(PlanEditorExclusionsTabTest, ANewDraftExcludesTheExamplePathByTheDeveloperPreset)
{
    Tabs tabs;
    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    EXPECT_EQ(exclusions.liveTestPath(), QStringLiteral("~/Workspaces/halvet/node_modules/lodash/index.js"));
    // These defaults come from the draft that the fixture sets; the tests further down that need a
    // verdict from their own rules alone turn the preset and the size limit off first.
    EXPECT_TRUE(exclusions.devCaches());
    EXPECT_TRUE(exclusions.cloudFiles());
    EXPECT_EQ(exclusions.sizeLimitIndex(), 2); // 5 GB
    EXPECT_EQ(tabs.sheet.draft().customExcludes(), (QStringList{QStringLiteral("*.tmp"), QStringLiteral(".DS_Store")}));
    // The plan has no sources yet, so the path is judged by the rules alone and not reported as
    // outside the plan. The text names the matching rule, here a folder in the middle of the path,
    // not the whole path.
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Excluded: node_modules"));
    EXPECT_TRUE(exclusions.verdictExcluded());

    // Only '*.tmp', '.DS_Store' and the 5 GB limit are left now, and none of them applies to
    // 'index.js', so the same path becomes included without being typed again.
    exclusions.setDevCaches(false);
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));
    EXPECT_FALSE(exclusions.verdictExcluded());
    // An empty test path is judged too: it gets the plain 'included' text rather than an error or
    // the previous path's verdict.
    exclusions.setLiveTestPath(QString());
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));

    Tabs chinese(AppLanguage::zhHans);
    EXPECT_EQ(chinese.sheet.exclusions()->verdictText(), QStringLiteral("已排除：node_modules"));
    EXPECT_EQ(chinese.sheet.exclusions()->sizeLimitLabels(),
              (QStringList{QStringLiteral("不限制"), QStringLiteral("大于 1 GB"), QStringLiteral("大于 5 GB"),
                           QStringLiteral("大于 10 GB")}));
}

// restic examines a backup from each source down, so a pattern that leaves out the folder above a
// source leaves nothing out when a later one takes the source's own name back.
TEST(PlanEditorExclusionsTabTest, TheTesterLooksFromThePlansSourcesDown)
{
    Tabs tabs;
    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    exclusions.setDevCaches(false);
    exclusions.setSizeLimitIndex(0);
    // Without sources the path is examined from the root: '/srv' matches '*' and is not taken back
    // by '!proj', so all below it is gone. With '/srv/proj' as the source, '/srv' is no longer
    // examined; the source and 'a.txt' below it both have 'proj' in their path, so the later
    // '!proj' wins over '*'.
    exclusions.setCustomGlobsText(QStringLiteral("*\n!proj"));
    exclusions.setLiveTestPath(QStringLiteral("/srv/proj/a.txt"));
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Excluded: *"));

    QSignalSpy changed(&exclusions, &PlanEditorExclusionsTabState::changed);
    tabs.sheet.sources()->addPaths({QStringLiteral("/srv/proj")});
    // The edit was made in the sources tab, yet the exclusions tab must announce a change, because
    // its verdict depends on the draft's sources as well as on its own fields.
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));
    // No backup of the plan holds a path outside its sources, whatever the rules say.
    exclusions.setLiveTestPath(QStringLiteral("/srv/other/a.txt"));
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Outside the plan's sources"));
    // The flag is set although no rule matched: it tells whether the path would be missing from
    // the backup, for whatever reason.
    EXPECT_TRUE(exclusions.verdictExcluded());

    Tabs chinese(AppLanguage::zhHans);
    chinese.sheet.sources()->addPaths({QStringLiteral("/srv/proj")});
    chinese.sheet.exclusions()->setLiveTestPath(QStringLiteral("/srv/other/a.txt"));
    EXPECT_EQ(chinese.sheet.exclusions()->verdictText(), QStringLiteral("不在计划的源目录内"));
}

// A source that is a link is backed up where it leads: its row says where, and the tester reads a
// path below it there, with the cache tags restic honours and the patterns as restic is given
// them; a path behind a link inside the source is not backed up, and one typed through another
// link is read where it leads. Each verdict is what a real backup of the plan did.
TEST(PlanEditorExclusionsTabTest, TheTesterReadsPathsBelowALinkedSourceWhereTheBackupDoes)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    QTemporaryDir scratch;
    // The temporary folder may itself be reached through a link. Expected texts are compared with
    // paths that the disk has resolved, so the root is resolved first; otherwise the '→' row and
    // the verdicts could differ by that prefix alone.
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    // The layout: 'Documents' is the link used as the source, 'alias' a second link to the same
    // folder, and 'inner', made further down inside the real folder, a link that leads out to
    // 'outer'.
    const QString real = root + QStringLiteral("/disk/Documents");
    const QString link = root + QStringLiteral("/Documents");
    const QString alias = root + QStringLiteral("/alias");
    const auto write = [](const QString &path, const QByteArray &content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(real + QStringLiteral("/keep.txt"), "x");
    // A CACHEDIR.TAG marks its folder as a cache only if it begins with the standard signature.
    // 'tagged' has it, so x.bin is dropped while the tag file itself is kept. 'badtag' has other
    // content, so the tag must not count there, and y.bin is left out only by a pattern of its
    // own.
    write(real + QStringLiteral("/tagged/CACHEDIR.TAG"), "Signature: 8a477f597d28d172789f06886806bc55\n");
    write(real + QStringLiteral("/tagged/x.bin"), "x");
    write(real + QStringLiteral("/badtag/CACHEDIR.TAG"), "Signature: 0000");
    write(real + QStringLiteral("/badtag/y.bin"), "x");
    write(root + QStringLiteral("/outer/o.txt"), "x");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::link(real, alias));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outer"), real + QStringLiteral("/inner")));

    Tabs tabs;
    tabs.sheet.sources()->addPaths({link});
    // Waits until the disk has told where the source leads. From then on the tester can relate
    // paths typed through the link to the real folder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QVariantList rows = tabs.sheet.sources()->rows();
            return !rows.isEmpty() && rows.first().toMap().value(QStringLiteral("linkTarget")) == QStringLiteral("→ ") + real;
        },
        5000));

    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    exclusions.setDevCaches(false);
    exclusions.setSizeLimitIndex(0);
    // One pattern is written with the link's path and the other with the real path, so that the
    // table can show both spellings reaching the same folder.
    exclusions.setCustomGlobsText(link + QStringLiteral("/keep.txt\n") + real + QStringLiteral("/badtag/y.bin"));
    // Each path typed, where the backup reads it, and the verdict once the disk has answered.
    struct Case
    {
        QString path;
        QString readAt;
        QString verdict;
    };
    const QString included = QStringLiteral("Included in backup");
    const QString behindLink = QStringLiteral("Not backed up: behind a link inside the source");
    // A link inside a source is saved as a link and not followed, which explains the pair near the
    // end: 'inner' itself is included, while 'inner/o.txt' behind it is not. The file that
    // 'inner/o.txt' leads to, typed by its own path, is simply outside the sources.
    const Case cases[] = {
        {link + QStringLiteral("/tagged/x.bin"), real + QStringLiteral("/tagged/x.bin"), QStringLiteral("Excluded: --exclude-caches")},
        {link + QStringLiteral("/tagged/CACHEDIR.TAG"), real + QStringLiteral("/tagged/CACHEDIR.TAG"), included},
        {link + QStringLiteral("/tagged"), real + QStringLiteral("/tagged"), included},
        // A pattern written with the link's path leaves out what restic meets behind the link.
        {link + QStringLiteral("/keep.txt"), real + QStringLiteral("/keep.txt"), QStringLiteral("Excluded: ") + link + QStringLiteral("/keep.txt")},
        {real + QStringLiteral("/keep.txt"), real + QStringLiteral("/keep.txt"), QStringLiteral("Excluded: ") + link + QStringLiteral("/keep.txt")},
        {link + QStringLiteral("/badtag/y.bin"), real + QStringLiteral("/badtag/y.bin"),
         QStringLiteral("Excluded: ") + real + QStringLiteral("/badtag/y.bin")},
        {alias + QStringLiteral("/badtag/y.bin"), real + QStringLiteral("/badtag/y.bin"),
         QStringLiteral("Excluded: ") + real + QStringLiteral("/badtag/y.bin")},
        {alias + QStringLiteral("/tagged/CACHEDIR.TAG"), real + QStringLiteral("/tagged/CACHEDIR.TAG"), included},
        {link + QStringLiteral("/inner"), real + QStringLiteral("/inner"), included},
        {link + QStringLiteral("/inner/o.txt"), real + QStringLiteral("/inner/o.txt"), behindLink},
        {root + QStringLiteral("/outer/o.txt"), root + QStringLiteral("/outer/o.txt"), QStringLiteral("Outside the plan's sources")},
        {root + QStringLiteral("/disk/other.txt"), root + QStringLiteral("/disk/other.txt"), QStringLiteral("Outside the plan's sources")},
    };
    // Sources and patterns are taken from the draft, but the switches are repeated by hand: no
    // developer preset, no size limit, cache tags honoured. They must stay in step with the
    // setters above, or the listing would describe a different plan from the one the tester
    // judges.
    BackupPlan plan;
    plan.sourcePaths = tabs.sheet.draft().cleanedSources();
    plan.customExcludes = tabs.sheet.draft().customExcludes();
    plan.useDeveloperExcludes = false;
    plan.maxFileSizeGB = 0;
    plan.excludeCaches = true;
    // The listing is made once, since the cases change only the tested path and not the plan.
    const QSet<QString> kept = test::PlanBackupListing::keptPaths(plan);
    PathProbeCache &probes = tabs.sheet.pathProbes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Each path from a disk not asked yet: the look-ups it takes follow one another.
        probes.clear();
        exclusions.setLiveTestPath(c.path);
        // Both paths must be answered: for 'alias/badtag/y.bin' the typed path comes first and
        // then its place under the real folder. Waiting for isLookingUp() alone could end too
        // early, because the first look-up starts only after the typing pause.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return probes.cached(c.path) && probes.cached(c.readAt) && !probes.isLookingUp(); }, 5000));
        ASSERT_TRUE(drainPostedEvents());
        EXPECT_EQ(exclusions.verdictText(), c.verdict);
        // Ties the text to the backup in both directions: a path called included must be in the
        // listing, and a path with one of the other verdicts must be absent from it.
        EXPECT_EQ(kept.contains(c.readAt), c.verdict == included);
    }

    Tabs chinese(AppLanguage::zhHans);
    chinese.sheet.sources()->addPaths({link});
    // This editor keeps the default rules, none of which match 'o.txt', so the link is still the
    // reason given.
    chinese.sheet.exclusions()->setLiveTestPath(link + QStringLiteral("/inner/o.txt"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chinese.sheet.exclusions()->verdictText() == QStringLiteral("不会备份：位于源目录内的链接之后"); }, 5000));
}

TEST(PlanEditorExclusionsTabTest, TheTesterUsesTheGlobsAsTheyWouldBeSaved)
{
    Tabs tabs;
    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    exclusions.setDevCaches(false);
    exclusions.setSizeLimitIndex(0);
    struct Case
    {
        const char *name;
        QString globs;
        QString path;
        QString verdict;
    };
    const Case cases[] = {
        {"lines ending in CR LF", QStringLiteral("*.log\r\n  *.bak  \r\n"), QStringLiteral("~/a/x.bak"), QStringLiteral("Excluded: *.bak")},
        {"a line separator", QStringLiteral("*.log") + QChar(0x2028) + QStringLiteral("*.bak"), QStringLiteral("/a/x.bak"),
         QStringLiteral("Excluded: *.bak")},
        {"blank lines", QStringLiteral("\n\n \n"), QStringLiteral("/a/x.bak"), QStringLiteral("Included in backup")},
        {"a path pattern does not cross folders", QStringLiteral("/data/*.tmp"), QStringLiteral("/data/sub/x.tmp"),
         QStringLiteral("Included in backup")},
        {"a folder anywhere", QStringLiteral("**/Cache/**"), QStringLiteral("~/Library/Cache/x"), QStringLiteral("Excluded: **/Cache/**")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exclusions.setCustomGlobsText(c.globs);
        exclusions.setLiveTestPath(c.path);
        // No wait is needed: with the size limit off and no sources, the verdict follows from the
        // text of the path and the rules.
        EXPECT_EQ(exclusions.verdictText(), c.verdict);
    }

    // The cloud-placeholder switch leaves a Linux backup as it is: the tester claims no exclusion
    // for a placeholder's name, whichever way the switch stands.
    exclusions.setCustomGlobsText(QString());
    // The custom rules were emptied just before, so the last case's pattern cannot decide this
    // verdict and only the switch is left to make a difference.
    exclusions.setLiveTestPath(QStringLiteral("~/Docs/report.pdf.icloud"));
    for (bool cloudFiles : {true, false}) {
        exclusions.setCloudFiles(cloudFiles);
        EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));
    }
}

// A rule restic refuses would fail every backup of the plan: the editor names it where the rules
// are typed and in the tester, Save stays off and, on another tab, the footer says why. Which
// rules those are, restic itself says, for the patterns the plan would hand it.
TEST(PlanEditorExclusionsTabTest, RulesResticRefusesAreNamedAndSaveStaysOff)
{
    if (!test::ResticRepositoryTemplate::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::ResticRepositoryTemplate::unavailableReason().toStdString());
    // The list mixes refused and accepted patterns without saying which is which; the expectation
    // for each comes from restic below. Adding a pattern therefore needs no expected result beside
    // it.
    const QStringList rules = {
        QStringLiteral("[a"),       QStringLiteral("secret["),  QStringLiteral("notes\\"), QStringLiteral("a[]b"),
        QStringLiteral("a\\[b"),    QStringLiteral("[]a]"),     QStringLiteral("[^]"),      QStringLiteral("a]"),
        QStringLiteral("[a-]"),     QStringLiteral("[-a]"),     QStringLiteral("[a-b"),     QStringLiteral("**/[x"),
        QStringLiteral("!b["),      QStringLiteral("x/[/y"),    QStringLiteral("[\\]"),     QStringLiteral("*["),
        QStringLiteral("\\"),       QStringLiteral("ok/\\*"),   QStringLiteral("[!]"),      QStringLiteral("]"),
        QStringLiteral("[]"),       QStringLiteral("[a-z]"),    QStringLiteral("[z-a]"),    QStringLiteral("[\\a]"),
        QStringLiteral("[^]a]"),    QStringLiteral("\\["),      QStringLiteral("x*[y"),     QStringLiteral("a\\/b"),
        QStringLiteral("[/]"),      QStringLiteral("~/a["),     QStringLiteral("~/ok[x]"),  QStringLiteral("日[本"),
        QStringLiteral("*.tmp"),    QStringLiteral("**/node_modules"), QStringLiteral("!*.log"),
    };
    // What the plan hands restic for each rule ("~" becomes the home folder).
    QStringList handed;
    // With the preset off and a single custom rule, the first pattern is that rule as the plan
    // would hand it over. One pattern is taken for each rule, so 'handed' and 'rules' share their
    // indexes, which the loop below relies on.
    for (const QString &rule : rules)
        handed.append(DefaultFileFilter(false, {rule}).excludePatterns().constFirst());
    const QStringList refusedByRestic = test::ResticExcludeRefusal::refusedOf(handed);
    // Together these two checks require that restic refused some patterns and accepted others. If
    // it refused all or none, the loop would exercise only one side of each expectation.
    ASSERT_FALSE(refusedByRestic.isEmpty());
    ASSERT_LT(refusedByRestic.size(), handed.size());

    Tabs tabs;
    // Gives the plan a source, so that in the loop below the invalid rule alone decides whether
    // Save is on.
    tabs.sheet.sources()->addPaths({QStringLiteral("/srv/proj")});
    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    exclusions.setLiveTestPath(QStringLiteral("/srv/proj/a.txt"));
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const QString &rule = rules.at(index);
        SCOPED_TRACE(rule.toStdString());
        const bool refused = refusedByRestic.contains(handed.at(index));
        // The inner loop at the end of each round leaves the first tab active, so the exclusions
        // tab is selected again before the rule is typed.
        tabs.sheet.setActiveTabIndex(2);
        // The rule stands on the second line with blanks around it. Its first character is at
        // offset 8: five characters of '*.bak', one line break and two spaces. The message must
        // name the rule without those blanks.
        exclusions.setCustomGlobsText(QStringLiteral("*.bak\n  ") + rule + QStringLiteral("  \n"));
        const QString named = QStringLiteral("Invalid rule: ") + rule;
        EXPECT_EQ(tabs.sheet.canSave(), !refused);
        // Named once, under the rules; the tester points there.
        EXPECT_EQ(exclusions.refusedRulesText(), refused ? named : QString());
        // Compares the equality with the flag, so it also fails if the 'correct it first' text
        // appears for a rule that restic accepts.
        EXPECT_EQ(exclusions.verdictText() == QStringLiteral("Correct the invalid rule above first"), refused)
            << exclusions.verdictText().toStdString();
        // The box marks the rule's line, where its first character is.
        EXPECT_EQ(exclusions.refusedRuleLineStarts(), refused ? QList<int>{8} : QList<int>{});
        // The footer says why Save is off on every tab, and the tab bar marks the exclusions.
        const QString why = QStringLiteral("Correct the invalid rule under 'Exclusions' first");
        for (const int tab : {2, 0}) {
            tabs.sheet.setActiveTabIndex(tab);
            EXPECT_EQ(tabs.sheet.saveBlockedReason(), refused ? why : QString());
            // The third mark belongs to the exclusions tab; the other three must stay clear, also
            // while a different tab is active.
            EXPECT_EQ(tabs.sheet.tabMarks(), (QVariantList{false, false, refused, false}));
        }
    }

    // One line names the first rule restic refuses and counts the others, whose lines the box
    // marks too, whatever ends the lines; the text follows the language.
    tabs.sheet.setActiveTabIndex(2);
    exclusions.setCustomGlobsText(QStringLiteral("[a\r\n*.tmp\u2028 notes\\\nx["));
    EXPECT_EQ(exclusions.refusedRulesText(), QStringLiteral("Invalid rule: [a (2 more marked above)"));
    // Offsets count characters of the text as typed, with CR and LF as two. '[a' starts at 0;
    // '*.tmp' fills 4 to 8, U+2028 is 9 and a space 10, so the 'notes' rule starts at 11; its six
    // characters and the line break lead to 'x[' at 18.
    EXPECT_EQ(exclusions.refusedRuleLineStarts(), (QList<int>{0, 11, 18}));
    Tabs chinese(AppLanguage::zhHans);
    chinese.sheet.sources()->addPaths({QStringLiteral("/srv/proj")});
    chinese.sheet.exclusions()->setCustomGlobsText(QStringLiteral("secret["));
    EXPECT_EQ(chinese.sheet.exclusions()->refusedRulesText(), QStringLiteral("无效规则：secret["));
    EXPECT_EQ(chinese.sheet.exclusions()->verdictText(), QStringLiteral("请先修正上方的无效规则"));
    EXPECT_EQ(chinese.sheet.saveBlockedReason(), QStringLiteral("请先修正「过滤排除」中的无效规则"));
    // The line break at the end opens no further rule: two rules are refused, the first is named
    // and one is counted as the other.
    chinese.sheet.exclusions()->setCustomGlobsText(QStringLiteral("secret[\nb[\n"));
    EXPECT_EQ(chinese.sheet.exclusions()->refusedRulesText(), QStringLiteral("无效规则：secret[（另有 1 条，已在上方标出）"));
}

TEST(PlanEditorExclusionsTabTest, TheSizeLimitIsReadFromDiskOnlyOnceTypingPauses)
{
    QTemporaryDir scratch;
    const qint64 gigabyte = qint64(1) << 30;
    const QString exact = scratch.filePath(QStringLiteral("exact.bin"));
    const QString over = scratch.filePath(QStringLiteral("over.bin"));
    // One file of exactly 1 GB, 1,073,741,824 bytes, and one a single byte larger: the pair that
    // tells 'larger than' from 'at least'.
    for (const auto &[path, size] : {std::pair{exact, gigabyte}, std::pair{over, gigabyte + 1}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse: no gigabyte written
    }

    Tabs tabs;
    std::atomic<int> reads = 0;
    QStringList readPaths;
    tabs.sheet.pathProbes().setReader([&](const QString &path) {
        ++reads;
        return PathProbeCache::readFileSystem(path);
    });
    PlanEditorExclusionsTabState &exclusions = *tabs.sheet.exclusions();
    exclusions.setDevCaches(false);
    exclusions.setSizeLimitIndex(1); // > 1 GB
    // The tester's first path is looked up once the typing pause ends; only later reads count.
    const QString firstPath = TildeExpansion::expand(exclusions.liveTestPath());
    // The cache is asked with '~' expanded, the form in which the path was read. Waiting for this
    // answer before the counter is reset keeps the first path's read out of the counts below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.sheet.pathProbes().cached(firstPath).has_value(); }, 5000));
    reads = 0;

    // Typing the path character by character reads nothing.
    for (int length = 1; length <= over.size(); ++length)
        exclusions.setLiveTestPath(over.left(length));
    // The loop does not return to the event loop between characters, so the typing pause cannot
    // end there and no look-up can start.
    EXPECT_EQ(reads, 0);
    // Until the disk has answered, the size is unknown and the limit is not held against the file.
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));
    // Once typing pauses, the one path is read and the verdict follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exclusions.verdictExcluded(); }, 5000));
    // One read for the finished path, and none for the shorter beginnings that were typed on the
    // way to it.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Excluded: --exclude-larger-than 1G"));

    // Exactly at the limit is included.
    exclusions.setLiveTestPath(exact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.sheet.pathProbes().cached(exact).has_value(); }, 5000));
    // The verdict was 'Included' before the answer too. Handling the queued events first makes
    // sure that the check below judges the state after the read.
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));

    // A missing image judged by its name under a limit, not under none.
    exclusions.setLiveTestPath(scratch.filePath(QStringLiteral("disk.QCOW2")));
    // Asserted without a wait, so the name alone decides before any look-up: a disk image is taken
    // to be over the limit, with its extension recognised in capitals too.
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Excluded: --exclude-larger-than 1G"));
    exclusions.setSizeLimitIndex(0);
    EXPECT_EQ(exclusions.verdictText(), QStringLiteral("Included in backup"));
}

TEST(PlanEditorExclusionsTabTest, ASizeLimitNotOfferedShowsNoChoiceAndIsKept)
{
    Tabs tabs;
    // 3 GB is not among the choices (none, 1, 5 and 10 GB), so no index fits and the tab must
    // report -1 rather than the nearest one.
    tabs.sheet.editDraft([](PlanDraft &draft) { draft.maxFileSizeGB = 3; });
    EXPECT_EQ(tabs.sheet.exclusions()->sizeLimitIndex(), -1);
    // Index -1 means 'no choice', not 'no limit': writing it back must leave the 3 GB in the
    // draft. A real index, 3 for 10 GB, does replace it.
    tabs.sheet.exclusions()->setSizeLimitIndex(-1);
    EXPECT_EQ(tabs.sheet.draft().maxFileSizeGB, 3);
    tabs.sheet.exclusions()->setSizeLimitIndex(3);
    EXPECT_EQ(tabs.sheet.draft().maxFileSizeGB, 10);
}

TEST(PlanEditorPolicyTabTest, NewPlanDefaultsAndEveryControlWritesTheDraft)
{
    Tabs tabs;
    PlanEditorPolicyTabState &policy = *tabs.sheet.policy();
    // value() gives an empty string for an index out of range, so a wrong default fails the
    // comparison instead of stopping the run.
    EXPECT_EQ(policy.scheduleLabels().value(policy.scheduleIndex()), QStringLiteral("Daily at 22:00"));
    EXPECT_EQ(policy.retentionLabels().value(policy.retentionIndex()), QStringLiteral("Keep all snapshots"));
    EXPECT_EQ(policy.guardValues(), (QVariantList{true, true, true, true}));
    EXPECT_EQ(policy.scheduleLabels().size(), 5);
    EXPECT_EQ(policy.retentionLabels().size(), 4);

    // Index 2 must arrive in the draft as the manual schedule and index 3, the last of the four
    // retention labels, as compact3d2w1m. The positions of the labels and the values they write
    // therefore have to change together.
    policy.setScheduleIndex(2);
    policy.setRetentionIndex(3);
    for (int row = 0; row < 4; ++row)
        policy.setGuard(row, false);
    const PlanDraft &draft = tabs.sheet.draft();
    EXPECT_EQ(draft.schedule, PlanSchedule::manual);
    EXPECT_EQ(draft.retentionPreset, RetentionPreset::compact3d2w1m);
    EXPECT_FALSE(draft.wakeCatchUp || draft.preventSleep || draft.pauseOnHotspot || draft.pauseOnBattery20);
    EXPECT_EQ(policy.guardValues(), (QVariantList{false, false, false, false}));
    // Switching on one row alone shows which field it writes: row 2 is the hotspot rule. The title
    // checked for row 3 below is the 20% battery one, so titles and fields have to keep the same
    // order.
    policy.setGuard(2, true);
    EXPECT_TRUE(tabs.sheet.draft().pauseOnHotspot);

    Tabs chinese(AppLanguage::zhHans);
    EXPECT_EQ(chinese.sheet.policy()->guardRows().at(3).toMap()[QStringLiteral("title")],
              QStringLiteral("电池电量低于 20% 时自动暂停"));
    EXPECT_EQ(chinese.sheet.policy()->scheduleLabels().at(0), QStringLiteral("每日 22:00"));
}

} // namespace
} // namespace halvet
