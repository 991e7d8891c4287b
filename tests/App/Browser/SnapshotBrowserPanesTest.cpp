/*
 * Checks the state objects behind the snapshot list, folder, inspector and restore bar panes, with
 * no window. Each test fills a SnapshotBrowserInputs, hands it over with setInputs and reads back
 * the texts, flags and rows derived from it. User actions go the other way: a method such as pick
 * or openRow calls a callback given through setActions, and the tests record these calls in a list
 * whose order is compared too. The pane does not change the inputs itself, so a test plays the
 * owner's part by editing them and calling setInputs again. Folder rows are built asynchronously
 * and have to be waited for before they are read or acted on.
 */
#include "Services/DateTimeFieldsFormatter.h"
#include "Views/Browser/DirectoryPaneState.h"
#include "Views/Browser/InspectorPaneState.h"
#include "Views/Browser/RestoreBarState.h"
#include "Views/Browser/SnapshotListPaneState.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScopedTimeZone.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::ScopedTimeZone;

// The name is taken from the path, so the two can't disagree. Leaving out the size gives a node
// without one, which is different from a size of zero.
ResticNode paneNode(const QString &path, const QString &type, std::optional<qint64> size = std::nullopt)
{
    ResticNode result;
    result.path = path;
    result.name = ResticNode::lastPathComponent(path);
    result.type = type;
    result.size = size;
    return result;
}

// The spy sees signals emitted from here on, so call this right after the change that starts a
// build, with no event loop run in between. Returns false if no rows are ready within five
// seconds.
bool waitForRows(DirectoryNodeListModel &model)
{
    QSignalSpy ready(&model, &DirectoryNodeListModel::rowsReady);
    return ready.wait(5000);
}

TEST(SnapshotBrowserPanesTest, DatesFollowTheWindowsLocaleInLocalTime)
{
    const ScopedTimeZone zone("Asia/Shanghai");
    const QDateTime time(QDate(2025, 3, 7), QTime(6, 5), Qt::UTC); // 14:05 in Shanghai
    using Fields = DateTimeFieldsFormatter::Fields;
    // English uses the 12-hour clock with a narrow no-break space (U+202F) before PM, so an
    // ordinary space in the expected text would fail. Chinese uses the 24-hour clock.
    EXPECT_EQ(DateTimeFieldsFormatter::format(time, Fields::monthDayTime, AppLanguage::en), QStringLiteral("Mar 7, 2:05\u202fPM"));
    EXPECT_EQ(DateTimeFieldsFormatter::format(time, Fields::monthDayTime, AppLanguage::zhHans), QStringLiteral("3月7日 14:05"));
    EXPECT_EQ(DateTimeFieldsFormatter::format(time, Fields::yearMonthDayTime, AppLanguage::en),
              QStringLiteral("Mar 7, 2025, 2:05\u202fPM"));
    EXPECT_EQ(DateTimeFieldsFormatter::format(time, Fields::yearMonthDayTime, AppLanguage::zhHans),
              QStringLiteral("2025年3月7日 14:05"));
    // The zone of the moment, not the one of the first date shown.
    const ScopedTimeZone newYork("America/New_York");
    // The same moment, 06:05 UTC, is 01:05 in New York: summer time starts there on 9 March 2025,
    // so the offset is still five hours on the 7th.
    EXPECT_EQ(DateTimeFieldsFormatter::format(time, Fields::monthDayTime, AppLanguage::en), QStringLiteral("Mar 7, 1:05\u202fAM"));
}

TEST(SnapshotBrowserPanesTest, SnapshotRowsInListedOrderWithUngroupedCounts)
{
    ResticSnapshot newer;
    newer.id = QStringLiteral("bbbb2222");
    newer.shortID = QStringLiteral("bbbb");
    newer.time = QDateTime::currentDateTime();
    // The summary is optional. The three snapshots cover a count, a count of zero and no summary
    // at all.
    newer.summary = ResticSnapshotSummary{};
    newer.summary->totalFilesProcessed = 12345;
    ResticSnapshot older = newer;
    older.id = QStringLiteral("aaaa1111");
    older.summary->totalFilesProcessed = 0;
    ResticSnapshot bare = newer;
    bare.id = QStringLiteral("cccc3333");
    bare.summary.reset();

    SnapshotBrowserInputs inputs;
    inputs.snapshots = {newer, older, bare};
    inputs.selectedSnapshotID = QStringLiteral("aaaa1111");
    SnapshotListPaneState state;
    state.setInputs(inputs);
    // The reference is kept across the later setInputs calls, so the state has to go on using the
    // same model object.
    SnapshotListModel &rows = *state.rows();
    const auto text = [&](int row, int role) { return rows.data(rows.index(row), role).toString(); };
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(text(0, SnapshotListModel::SnapshotIDRole), QStringLiteral("bbbb2222"));
    // Counts carry no thousands separator, in either language.
    EXPECT_EQ(text(0, SnapshotListModel::FilesTextRole), QStringLiteral("12345 files"));
    EXPECT_EQ(text(1, SnapshotListModel::FilesTextRole), QStringLiteral("0 files"));
    // A missing summary gives an empty text, where a summary that counted nothing gives "0 files".
    EXPECT_TRUE(text(2, SnapshotListModel::FilesTextRole).isEmpty());
    EXPECT_TRUE(rows.data(rows.index(1), SnapshotListModel::SelectedRole).toBool());
    EXPECT_FALSE(rows.data(rows.index(0), SnapshotListModel::SelectedRole).toBool());
    inputs.language = AppLanguage::zhHans;
    // A change of language alone has to renew the row texts. It comes before the spies are set up,
    // so whatever signals it causes are not counted below.
    state.setInputs(inputs);
    EXPECT_EQ(text(0, SnapshotListModel::FilesTextRole), QStringLiteral("12345 个文件"));

    // Another snapshot picked: the two rows whose selection changed, and nothing rebuilt.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    inputs.selectedSnapshotID = QStringLiteral("cccc3333");
    state.setInputs(inputs);
    EXPECT_EQ(resets.count(), 0);
    QList<int> changedRows;
    // The arguments of dataChanged are the first index, the last index and the roles. Equal
    // indexes mean that each signal covers a single row, and the role list shows that nothing but
    // the selection was announced.
    for (const QList<QVariant> &change : changes) {
        EXPECT_EQ(change.at(0).toModelIndex(), change.at(1).toModelIndex());
        EXPECT_EQ(change.at(2).value<QList<int>>(), QList<int>{SnapshotListModel::SelectedRole});
        changedRows << change.at(0).toModelIndex().row();
    }
    // Row 1 loses the selection and row 2 gains it, reported in row order; row 0 stays silent.
    EXPECT_EQ(changedRows, (QList<int>{1, 2}));
    EXPECT_TRUE(rows.data(rows.index(2), SnapshotListModel::SelectedRole).toBool());
    EXPECT_FALSE(rows.data(rows.index(1), SnapshotListModel::SelectedRole).toBool());
    // A snapshot no longer listed: none selected.
    inputs.selectedSnapshotID = QStringLiteral("gone");
    state.setInputs(inputs);
    // An ID that matches no row gives -1 instead of keeping the previous row.
    EXPECT_EQ(state.selectedIndex(), -1);
    EXPECT_FALSE(rows.data(rows.index(2), SnapshotListModel::SelectedRole).toBool());
    inputs.language = AppLanguage::en;
    inputs.selectedSnapshotID = QStringLiteral("aaaa1111");

    QStringList picked;
    // Just the first callback is filled in; the second stays empty because nothing here triggers
    // it.
    state.setActions({[&](const ResticSnapshot &s) { picked << s.id; }, {}});
    state.setInputs(inputs);
    EXPECT_EQ(state.countText(), QStringLiteral("3"));
    EXPECT_EQ(state.selectedIndex(), 1);
    state.pick(QStringLiteral("aaaa1111")); // already browsed
    state.pick(QString());                 // selection cleared
    state.pick(QStringLiteral("gone"));     // no longer listed
    state.pick(QStringLiteral("cccc3333"));
    // Of the four picks one gets through, the one whose ID is listed and is not the snapshot
    // already browsed.
    EXPECT_EQ(picked, QStringList{QStringLiteral("cccc3333")});
}

TEST(SnapshotBrowserPanesTest, FolderPaneNavigationAndSearchRules)
{
    DirectoryPaneState state;
    // All the callbacks write to one list, so the order between different actions is checked as
    // well.
    QStringList calls;
    DirectoryPaneState::Actions actions;
    actions.navigateUp = [&] { calls << QStringLiteral("up"); };
    actions.loadDirectory = [&](const QString &path) { calls << QStringLiteral("load ") + path; };
    actions.setSearchQuery = [&](const QString &query) { calls << QStringLiteral("query ") + query; };
    actions.runSearch = [&] { calls << QStringLiteral("search"); };
    actions.endSearch = [&] { calls << QStringLiteral("end"); };
    state.setActions(actions);

    SnapshotBrowserInputs inputs;
    inputs.breadcrumbs = {{QStringLiteral("/"), QStringLiteral("/")}};
    state.setInputs(inputs);
    EXPECT_FALSE(state.upEnabled());
    EXPECT_FALSE(state.showsHome());
    ASSERT_EQ(state.breadcrumbMaps().size(), 1);
    // The last breadcrumb is the current folder and is semibold; with a single entry the root is
    // both first and last.
    EXPECT_TRUE(state.breadcrumbMaps()[0].toMap()[QStringLiteral("semibold")].toBool());

    ResticSnapshot snapshot;
    snapshot.id = QStringLiteral("s1");
    snapshot.paths = {QStringLiteral("/home/ann"), QStringLiteral("/etc")};
    inputs.snapshots = {snapshot};
    inputs.selectedSnapshotID = snapshot.id;
    inputs.currentDirectoryPath = QStringLiteral("/a/b");
    inputs.breadcrumbs = {{QStringLiteral("/"), QStringLiteral("/")},
                          {QStringLiteral("a"), QStringLiteral("/a")},
                          {QStringLiteral("b"), QStringLiteral("/a/b")}};
    state.setInputs(inputs);
    EXPECT_TRUE(state.upEnabled());
    const auto crumbs = state.breadcrumbMaps();
    // The separator belongs to the crumb that follows it, so the first crumb has none.
    EXPECT_FALSE(crumbs[0].toMap()[QStringLiteral("separator")].toBool());
    EXPECT_TRUE(crumbs[1].toMap()[QStringLiteral("separator")].toBool());
    EXPECT_FALSE(crumbs[1].toMap()[QStringLiteral("semibold")].toBool());
    EXPECT_TRUE(crumbs[2].toMap()[QStringLiteral("semibold")].toBool());
    state.goUp();
    state.goHome();
    state.openBreadcrumb(1);
    // Home is the first of the snapshot's paths, /home/ann and not /etc. Breadcrumb 1 loads its
    // own path, /a, and not its title.
    EXPECT_EQ(calls, QStringList({"up", "load /home/ann", "load /a"}));

    // Search enabling trims spaces and tabs only.
    EXPECT_FALSE(DirectoryPaneState::searchEnabledFor(QString()));
    EXPECT_FALSE(DirectoryPaneState::searchEnabledFor(QStringLiteral(" \t ")));
    EXPECT_TRUE(DirectoryPaneState::searchEnabledFor(QStringLiteral("\n")));
    EXPECT_TRUE(DirectoryPaneState::searchEnabledFor(QStringLiteral(" a ")));

    // An active search, even without a match: Up off, Clear on, paths under names.
    calls.clear();
    inputs.searchQuery = QStringLiteral("zzz");
    // An empty list is not the same as no list: with a value the search is active and found
    // nothing, while a reset optional means that no search is on.
    inputs.searchResults = QList<ResticNode>{};
    state.setInputs(inputs);
    EXPECT_FALSE(state.upEnabled());
    EXPECT_TRUE(state.showsClear());
    EXPECT_TRUE(state.showsPaths());
    state.goUp();
    state.submitSearch();
    state.clearSearch();
    // The goUp call left no trace, since Up is off during a search. Clearing first empties the
    // query and then ends the search, in that order.
    EXPECT_EQ(calls, QStringList({"search", "query ", "end"}));
}

TEST(SnapshotBrowserPanesTest, RowsAreBuiltOffTheGuiThreadAndTheNewestListWins)
{
    DirectoryNodeListModel model;
    const QList<ResticNode> folder = {paneNode(QStringLiteral("/d/sub"), QStringLiteral("dir"), 4096),
                                      paneNode(QStringLiteral("/d/a.txt"), QStringLiteral("file"), 1500),
                                      paneNode(QStringLiteral("/d/link"), QStringLiteral("symlink")),
                                      paneNode(QStringLiteral("/d/big.iso"), QStringLiteral("file"), 1234567890)};
    // Large enough that its rows take far longer to build than the four of the folder, so its
    // result is likely to come back last.
    QList<ResticNode> stale(50000, paneNode(QStringLiteral("/x/stale"), QStringLiteral("file"), 1));
    // Both lists are set without returning to the event loop, so the second replaces the first
    // before any rows can be delivered.
    model.setNodes(stale, AppLanguage::en);
    model.setNodes(folder, AppLanguage::en);
    ASSERT_TRUE(waitForRows(model));
    // The superseded list's rows are built too and their result has come back, to be dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBuildingRows(); }, 20000));
    // Delivers whatever is still queued for this thread. A stale result that got through would by
    // now have replaced the four rows, and the count below would show it.
    ASSERT_TRUE(test::drainPostedEvents());
    ASSERT_EQ(model.rowCount(), 4);
    const auto at = [&](int row, int role) { return model.data(model.index(row), role); };
    EXPECT_TRUE(at(0, DirectoryNodeListModel::IsFolderRole).toBool());
    EXPECT_TRUE(at(0, DirectoryNodeListModel::SizeTextRole).toString().isEmpty()); // folders show no size
    // Sizes use decimal units. 1500 bytes are 1.5 KB, shown without decimals as 2 KB, while
    // 1234567890 bytes keep two decimals as 1.23 GB.
    EXPECT_EQ(at(1, DirectoryNodeListModel::SizeTextRole).toString(), QStringLiteral("2 KB"));
    EXPECT_FALSE(at(2, DirectoryNodeListModel::IsFolderRole).toBool());
    // The link was made without a size, so its text is empty rather than a zero.
    EXPECT_TRUE(at(2, DirectoryNodeListModel::SizeTextRole).toString().isEmpty());
    EXPECT_EQ(at(3, DirectoryNodeListModel::SizeTextRole).toString(), QStringLiteral("1.23 GB"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The second path matches no row and has to be ignored without a signal.
    model.setCheckedPaths({QStringLiteral("/d/a.txt"), QStringLiteral("/elsewhere")});
    model.setSelectedPath(QStringLiteral("/d/big.iso"));
    // One signal for the ticked row and one for the selected row; nothing was ticked or selected
    // before, so no row has to be cleared.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(at(1, DirectoryNodeListModel::CheckedRole).toBool());
    EXPECT_FALSE(at(0, DirectoryNodeListModel::CheckedRole).toBool());
    EXPECT_TRUE(at(3, DirectoryNodeListModel::SelectedRole).toBool());
    EXPECT_EQ(model.indexOfPath(QStringLiteral("/d/link")), 2);
}

TEST(SnapshotBrowserPanesTest, RowActionsActOnTheShownList)
{
    DirectoryPaneState state;
    QStringList calls;
    DirectoryPaneState::Actions actions;
    actions.loadDirectory = [&](const QString &path) { calls << QStringLiteral("load ") + path; };
    actions.selectNode = [&](const ResticNode &n) { calls << QStringLiteral("select ") + n.path; };
    actions.toggleChecked = [&](const QString &path) { calls << QStringLiteral("tick ") + path; };
    actions.previewNode = [&](const ResticNode &n) { calls << QStringLiteral("preview ") + n.path; };
    actions.restoreFolder = [&](const ResticNode &n) { calls << QStringLiteral("folder ") + n.path; };
    actions.restoreFile = [&](const ResticNode &n) { calls << QStringLiteral("file ") + n.path; };
    state.setActions(actions);

    SnapshotBrowserInputs inputs;
    inputs.directoryNodes = {paneNode(QStringLiteral("/d/sub"), QStringLiteral("dir")), paneNode(QStringLiteral("/d/f"), QStringLiteral("file"))};
    // While search results are set they replace the folder's nodes in the list, so row 0 is the
    // link /deep/hit and not /d/sub.
    inputs.searchResults = QList<ResticNode>{paneNode(QStringLiteral("/deep/hit"), QStringLiteral("symlink"))};
    state.setInputs(inputs);
    ASSERT_TRUE(waitForRows(*state.nodes()));
    state.clickRow(0);
    state.toggleRow(0);
    state.previewRow(0);
    // The restore callback is chosen by the kind of the row: a link goes to restoreFile, as
    // anything but a folder does here.
    state.restoreRow(0);
    state.openRow(0); // not a folder

    // Dropping the results brings the folder's own nodes back. That is another list, so its rows
    // have to be waited for again.
    inputs.searchResults.reset();
    inputs.isRestoring = true;
    state.setInputs(inputs);
    ASSERT_TRUE(waitForRows(*state.nodes()));
    // The same call that did nothing on the link now loads /d/sub, because row 0 is a folder.
    state.openRow(0);
    state.restoreRow(0); // disabled while a restore runs
    EXPECT_FALSE(state.restoreEnabled());
    // A link has no content to preview.
    EXPECT_EQ(calls, QStringList({"select /deep/hit", "tick /deep/hit", "file /deep/hit", "load /d/sub"}));
}

TEST(SnapshotBrowserPanesTest, TheKeyboardMovesTheSelectionAlongTheRows)
{
    DirectoryPaneState state;
    QStringList selected;
    DirectoryPaneState::Actions actions;
    actions.selectNode = [&](const ResticNode &n) { selected << n.path; };
    state.setActions(actions);
    SnapshotBrowserInputs inputs;
    inputs.directoryNodes = {paneNode(QStringLiteral("/d/a"), QStringLiteral("dir")), paneNode(QStringLiteral("/d/b"), QStringLiteral("file")),
                             paneNode(QStringLiteral("/d/c"), QStringLiteral("file"))};
    state.setInputs(inputs);
    ASSERT_TRUE(waitForRows(*state.nodes()));
    EXPECT_EQ(state.nodes()->selectedRow(), -1);
    // Moving only asks for a selection through selectNode. The selected row changes when the
    // inputs come back with a new node, as the next lines do by hand.
    state.moveSelection(1); // nothing selected: the first row
    inputs.selectedNode = inputs.directoryNodes[2];
    // Only the selection differs from the last inputs, so the rows are still there and can be read
    // without waiting.
    state.setInputs(inputs);
    EXPECT_EQ(state.nodes()->selectedRow(), 2);
    state.moveSelection(1); // already the last row
    state.moveSelection(-1);
    // The step past the last row asked for nothing. The step back from row 2 asked for /d/b, and
    // the first entry comes from the start with no selection.
    EXPECT_EQ(selected, QStringList({"/d/a", "/d/b"}));
}

TEST(SnapshotBrowserPanesTest, RestoreBarTextsAndEnabling)
{
    RestoreBarState state;
    SnapshotBrowserInputs inputs;
    state.setInputs(inputs);
    EXPECT_FALSE(state.showsRestoreSelected());
    EXPECT_FALSE(state.showsProgress());
    // Default inputs stand for the policy at index 0, the safe one that restores into a new
    // subfolder.
    EXPECT_EQ(state.policyIndex(), 0);
    EXPECT_EQ(state.policyNames().first(), QStringLiteral("New Snapshot Subfolder (Safe)"));

    struct Case
    {
        double fraction;
        qint64 files;
        // The fraction limited to the range 0 to 1, with no rounding: 0.999 stays 0.999 on the bar
        // although the text says 99%.
        double bar;
        const char *text;
    };
    // The percentage is cut off, not rounded, so 0.999 reads 99% and 100% is kept for a finished
    // restore. Fractions outside the range are clamped: -0.2 reads 0% and 1.5 reads 100%. The file
    // count is shown as it is, without separators.
    const Case cases[] = {
        {0.0, 0, 0.0, "Restoring · 0% (0 files)"},
        {-0.2, 3, 0.0, "Restoring · 0% (3 files)"},
        {0.42, 17, 0.42, "Restoring · 42% (17 files)"},
        {0.999, 12345, 0.999, "Restoring · 99% (12345 files)"},
        {1.0, 20, 1.0, "Restoring · 100% (20 files)"},
        {1.5, 20, 1.0, "Restoring · 100% (20 files)"},
    };
    inputs.isRestoring = true;
    for (const Case &c : cases) {
        inputs.restorePercentDone = c.fraction;
        inputs.restoreFilesRestored = c.files;
        state.setInputs(inputs);
        EXPECT_DOUBLE_EQ(state.progressValue(), c.bar) << c.text;
        // The expected texts contain a middle dot outside ASCII, so they are decoded as UTF-8.
        EXPECT_EQ(state.progressText(), QString::fromUtf8(c.text));
    }

    inputs.checkedNodePaths = {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
    inputs.lastRestoredFileURL = QUrl::fromLocalFile(QStringLiteral("/home/ann/Restore 1"));
    inputs.language = AppLanguage::zhHans;
    state.setInputs(inputs);
    EXPECT_EQ(state.restoreSelectedText(), QStringLiteral("批量恢复 (3)…"));
    EXPECT_EQ(state.restoredLocationText(), QStringLiteral("已恢复至 /home/ann/Restore 1"));
    // The progress values are left over from the last case, a fraction of 1.5 and 20 files, now in
    // the other language.
    EXPECT_EQ(state.progressText(), QStringLiteral("正在恢复 · 100% (20 个文件)"));
    EXPECT_FALSE(state.restoreEnabled());

    QStringList calls;
    // The callbacks are matched by position: cancel, one left empty, the policy choice, restore of
    // the ticked items and restore of the whole snapshot.
    state.setActions({[&] { calls << QStringLiteral("cancel"); }, {},
                      [&](RestoreOverwriteBehavior b) { calls << rawValue(b); },
                      [&] { calls << QStringLiteral("selected"); }, [&] { calls << QStringLiteral("entire"); }});
    state.restoreSelected(); // refused while restoring
    state.restoreEntireSnapshot();
    state.cancel();
    // The policy can be chosen while a restore runs. Index 3 in the list of names is
    // overwriteAlways.
    state.choosePolicy(3);
    inputs.isRestoring = false;
    state.setInputs(inputs);
    state.restoreSelected();
    // Both restore requests made during the restore are missing; the single "selected" comes from
    // the call after it ended, with the three ticks still set.
    EXPECT_EQ(calls, QStringList({"cancel", rawValue(RestoreOverwriteBehavior::overwriteAlways), "selected"}));
}

TEST(SnapshotBrowserPanesTest, InspectorLayoutsAndBusyFlags)
{
    InspectorPaneState state;
    SnapshotBrowserInputs inputs;
    state.setInputs(inputs);
    EXPECT_FALSE(state.hasSelection());
    EXPECT_EQ(state.placeholderText(), QStringLiteral("Select a file to inspect"));

    // The folder is given a size on purpose, to show that the kind of the node decides and not the
    // missing value.
    inputs.selectedNode = paneNode(QStringLiteral("/d/sub"), QStringLiteral("dir"), 4096);
    state.setInputs(inputs);
    EXPECT_TRUE(state.isFolder());
    EXPECT_EQ(state.headerCaption(), QStringLiteral("Folder Summary"));
    EXPECT_TRUE(state.sizeText().isEmpty()); // no size for a folder, even when it has one
    EXPECT_TRUE(state.modifiedText().isEmpty());

    inputs.selectedNode = paneNode(QStringLiteral("/d/report.txt"), QStringLiteral("file"), 2000000);
    SnapshotFileVersion version;
    version.snapshotID = QStringLiteral("full-b");
    version.shortSnapshotID = QStringLiteral("b");
    version.snapshotTime = QDateTime::currentDateTime();
    // Copies the node out of the optional, so the selection has to be set first.
    version.node = *inputs.selectedNode;
    version.isModifiedFromOlder = true;
    inputs.fileVersions = {version};
    // Three independent flags: loading versions blocks Compare, a preview being opened blocks the
    // preview button, and a running restore blocks restoring.
    inputs.isLoadingFileVersions = true;
    inputs.isPreviewingQuickLook = true;
    inputs.isRestoring = true;
    state.setInputs(inputs);
    EXPECT_FALSE(state.isFolder());
    EXPECT_EQ(state.headerSymbol(), QStringLiteral("doc.text"));
    EXPECT_EQ(state.sizeText(), QStringLiteral("2 MB"));
    EXPECT_EQ(state.versionContent(), QStringLiteral("scanning")); // wins over old entries
    EXPECT_FALSE(state.compareEnabled());
    EXPECT_EQ(state.previewText(), QStringLiteral("Loading Preview…"));
    EXPECT_FALSE(state.previewEnabled());
    EXPECT_FALSE(state.restoreEnabled());

    QStringList calls;
    // The optional ID tells which snapshot is meant. No value stands for the browsed one, which
    // the lambdas write as "browsed".
    state.setActions({{}, [&] { calls << QStringLiteral("compare"); },
                      [&](const ResticNode &, const std::optional<QString> &id) { calls << QStringLiteral("preview ") + id.value_or("browsed"); },
                      [&](const ResticNode &, const std::optional<QString> &id) { calls << QStringLiteral("restore ") + id.value_or("browsed"); }});
    state.compare();
    state.preview();
    state.previewVersion(0); // row previews stay enabled
    // Refused while a restore runs, so of these four calls the version's preview alone is
    // recorded.
    state.restoreVersion(0);
    inputs.isLoadingFileVersions = false;
    inputs.isPreviewingQuickLook = false;
    inputs.isRestoring = false;
    state.setInputs(inputs);
    EXPECT_EQ(state.versionContent(), QStringLiteral("list"));
    EXPECT_TRUE(state.versionRows()[0].toMap()[QStringLiteral("modified")].toBool());
    state.preview();
    state.restoreFile();
    state.restoreVersion(0);
    // Version rows pass the full snapshot ID, full-b, and not the short one. The header's buttons
    // pass no ID.
    EXPECT_EQ(calls, QStringList({"preview full-b", "preview browsed", "restore browsed", "restore full-b"}));

    // A link gets no preview, neither of the browsed snapshot nor of a version.
    inputs.selectedNode = paneNode(QStringLiteral("/d/link"), QStringLiteral("symlink"), 20);
    // The version holds its own copy of the node, so changing the selection alone would leave it a
    // regular file.
    inputs.fileVersions.first().node = *inputs.selectedNode;
    state.setInputs(inputs);
    EXPECT_FALSE(state.showsPreview());
    EXPECT_FALSE(state.versionRows()[0].toMap()[QStringLiteral("canPreview")].toBool());
    calls.clear();
    state.preview();
    state.previewVersion(0);
    EXPECT_TRUE(calls.isEmpty());

    // With a file selected, no versions and no scan running, the section falls back to its hint.
    inputs.fileVersions.clear();
    state.setInputs(inputs);
    EXPECT_EQ(state.versionContent(), QStringLiteral("hint"));
}

// The inspector's tile shows the kind of the selection, by the file's name.
TEST(SnapshotBrowserPanesTest, TheInspectorsTileShowsTheKindOfTheSelection)
{
    // Extensions are compared without regard to case, as .JPG shows. Source code counts as text,
    // and a name with no better match, such as firmware.bin or backup.tar.gz, gets the plain
    // document symbol.
    const std::pair<ResticNode, const char *> cases[] = {
        {paneNode(QStringLiteral("/d/Pictures"), QStringLiteral("dir")), "folder.fill"},
        {paneNode(QStringLiteral("/d/IMG_0042.JPG"), QStringLiteral("file")), "photo"},
        {paneNode(QStringLiteral("/d/diagram.svg"), QStringLiteral("file")), "photo"},
        {paneNode(QStringLiteral("/d/invoice.pdf"), QStringLiteral("file")), "doc.richtext"},
        {paneNode(QStringLiteral("/d/notes.txt"), QStringLiteral("file")), "doc.text"},
        {paneNode(QStringLiteral("/d/main.cpp"), QStringLiteral("file")), "doc.text"},
        {paneNode(QStringLiteral("/d/firmware.bin"), QStringLiteral("file")), "doc"},
        {paneNode(QStringLiteral("/d/backup.tar.gz"), QStringLiteral("file")), "doc"},
    };
    // One state serves every case, so the symbol has to follow each new selection; the inputs are
    // made anew each time.
    InspectorPaneState state;
    for (const auto &[node, symbol] : cases) {
        SnapshotBrowserInputs inputs;
        inputs.selectedNode = node;
        state.setInputs(inputs);
        EXPECT_EQ(state.headerSymbol(), QString::fromLatin1(symbol)) << node.path.toStdString();
    }
}

} // namespace
} // namespace halvet
