/*
 * Checks the state behind the whole snapshot browser screen: which content it shows, the texts and
 * buttons of its empty and error states, the location picker, and the keys it handles. The tests
 * build inputs from a Browser fixture, pass them to setInputs and read the state back, or trigger
 * a button or key and look at the recorded callbacks. The content chosen from the connection
 * status, the loading flag and the snapshot list governs the rest: it decides what the two buttons
 * do and whether Space and the arrows are handled at all. Inputs are often edited step by step
 * within a test, so earlier values, the language included, stay in force until they are changed.
 */
#include "Storage/RepositoryBackend.h"
#include "Views/Browser/SnapshotBrowserViewState.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

// The short ID is the first eight characters: a1b2c3d4e5f6 gives a1b2c3d4.
ResticSnapshot snapshot(const QString &id)
{
    ResticSnapshot result;
    result.id = id;
    result.shortID = id.left(8);
    result.time = QDateTime::currentDateTimeUtc();
    return result;
}

ResticNode browserNode(const QString &path, const QString &type)
{
    ResticNode result;
    result.path = path;
    result.name = ResticNode::lastPathComponent(path);
    result.type = type;
    return result;
}

// One storage location with newly created IDs, and inputs that browse it. Tests compare against
// its ID to tell the browsed location from another.
struct Browser
{
    RepositoryProfile location{QUuid::createUuid(), QStringLiteral("Photos"), RepositoryBackend::local(QStringLiteral("/srv/p")),
                               QUuid::createUuid()};

    SnapshotBrowserInputs inputs(bool withLocation = true)
    {
        SnapshotBrowserInputs inputs;
        // The location goes in twice, as an entry of the picker's list and as the one being
        // browsed. With false both stay empty.
        if (withLocation) {
            inputs.repositories = {location};
            inputs.restoreRepository = location;
        }
        return inputs;
    }
};

TEST(SnapshotBrowserViewStateTest, StateChoiceTakesTheFirstTestThatHolds)
{
    using Content = SnapshotBrowserViewState::Content;
    // This status carries a message, unlike the others used in the table.
    const LocationConnectionStatus error = LocationConnectionStatus::connectionError(QStringLiteral("no route"));
    struct Case
    {
        const char *name;
        bool withLocation;
        LocationConnectionStatus status;
        bool loading;
        bool listed;
        Content expected;
    };
    // The rows pin down the order of the tests. Unmounted and incomplete credentials come first
    // and win over a list or loading. Loading and then a connection error count only while nothing
    // is listed, so an error during loading shows loading, and an error after a good listing keeps
    // the panes. What remains is decided by whether there are snapshots.
    const Case cases[] = {
        {"no location at all", false, LocationConnectionStatus::connected(), false, false, Content::noSnapshots},
        {"unplugged drive wins over an old list", true, LocationConnectionStatus::unmounted(), false, true, Content::unmounted},
        {"unplugged drive wins over loading", true, LocationConnectionStatus::unmounted(), true, false, Content::unmounted},
        {"secrets win over loading", true, LocationConnectionStatus::credentialsIncomplete(), true, false,
         Content::credentialsIncomplete},
        {"secrets win over a list", true, LocationConnectionStatus::credentialsIncomplete(), false, true,
         Content::credentialsIncomplete},
        {"loading with nothing listed", true, LocationConnectionStatus::connected(), true, false, Content::loading},
        {"loading before a connection error", true, error, true, false, Content::loading},
        {"loading with a list shows the list", true, LocationConnectionStatus::connected(), true, true, Content::panes},
        {"connection error with nothing listed", true, error, false, false, Content::connectionError},
        {"connection error after a good listing", true, error, false, true, Content::panes},
        {"nothing listed", true, LocationConnectionStatus::connected(), false, false, Content::noSnapshots},
        {"listed", true, LocationConnectionStatus::connected(), false, true, Content::panes},
    };
    for (const Case &c : cases) {
        Browser browser;
        auto inputs = browser.inputs(c.withLocation);
        inputs.connectionStatus = c.status;
        inputs.isLoadingSnapshots = c.loading;
        if (c.listed)
            inputs.snapshots = {snapshot(QStringLiteral("a1b2c3d4e5f6"))};
        // The choice depends on the inputs alone, so it is asked without creating a state object.
        EXPECT_EQ(SnapshotBrowserViewState::contentOf(inputs), c.expected) << c.name;
    }
}

TEST(SnapshotBrowserViewStateTest, StateTextsAndButtonsInBothLanguages)
{
    Browser browser;
    SnapshotBrowserViewState state;
    auto inputs = browser.inputs();

    inputs.connectionStatus = LocationConnectionStatus::unmounted();
    state.setInputs(inputs);
    EXPECT_EQ(state.contentName(), QStringLiteral("unmounted"));
    EXPECT_EQ(state.stateTitle(), QStringLiteral("Storage Location: Disk Not Connected"));
    EXPECT_EQ(state.stateDescription(), QStringLiteral("Connect 'Photos' first or switch to another online storage location."));
    EXPECT_EQ(state.stateSymbol(), QStringLiteral("externaldrive.badge.minus"));
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("Refresh"));
    // An empty text means that the state has no second button.
    EXPECT_TRUE(state.secondaryButtonText().isEmpty());

    inputs.connectionStatus = LocationConnectionStatus::connectionError(QStringLiteral("Fatal: wrong password"));
    inputs.language = AppLanguage::zhHans;
    state.setInputs(inputs);
    EXPECT_EQ(state.stateTitle(), QStringLiteral("无法读取「Photos」快照列表"));
    // The error's own message is shown untranslated, while the title and buttons around it are in
    // Chinese.
    EXPECT_EQ(state.stateDescription(), QStringLiteral("Fatal: wrong password"));
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("重试读取"));
    EXPECT_EQ(state.secondaryButtonText(), QStringLiteral("编辑连接参数…"));

    // The language is still Chinese from the step before.
    inputs.connectionStatus = LocationConnectionStatus::credentialsIncomplete();
    state.setInputs(inputs);
    EXPECT_EQ(state.stateDescription(),
              QStringLiteral("「Photos」的密钥环中尚未补填完整访问密钥（如 Secret Access Key），暂时无法读取快照列表。"));

    inputs.connectionStatus = LocationConnectionStatus::connected();
    inputs.language = AppLanguage::en;
    state.setInputs(inputs);
    EXPECT_EQ(state.stateTitle(), QStringLiteral("No Snapshots Yet"));
    EXPECT_EQ(state.secondaryButtonText(), QStringLiteral("Back"));
    EXPECT_EQ(state.backText(), QStringLiteral("← Back"));
}

TEST(SnapshotBrowserViewStateTest, ButtonsCallTheViewModelForTheBrowsedLocation)
{
    Browser browser;
    SnapshotBrowserViewState state;
    QStringList calls;
    // The callbacks are matched by position. Several have the same signature, so a change in the
    // order of the members would still compile and send calls to the wrong one.
    state.setActions({
        [&] { calls << QStringLiteral("cleanup"); },
        [&] { calls << QStringLiteral("main"); },
        [&](const QUuid &id) { calls << QStringLiteral("open ") + (id == browser.location.id ? "browsed" : "other"); },
        [&] { calls << QStringLiteral("system"); },
        [&](std::optional<QUuid> id) { calls << QStringLiteral("refresh ") + (id ? "browsed" : "none"); },
        [&](const QUuid &) { calls << QStringLiteral("edit"); },
        [&] { calls << QStringLiteral("dismiss"); },
        [&](const ResticNode &n) { calls << QStringLiteral("preview ") + n.path; },
        [&](int step) { calls << QStringLiteral("move %1").arg(step); },
    });
    auto inputs = browser.inputs();

    inputs.connectionStatus = LocationConnectionStatus::unmounted();
    state.setInputs(inputs);
    state.triggerPrimary();
    // The system's state is read again before the snapshots are refreshed, and the order is part
    // of the check.
    EXPECT_EQ(calls, QStringList({"system", "refresh browsed"}));

    calls.clear();
    inputs.connectionStatus = LocationConnectionStatus::connectionError(QStringLiteral("x"));
    state.setInputs(inputs);
    state.triggerPrimary();
    state.triggerSecondary();
    // The primary button retries the browsed location. The secondary one cleans up before it opens
    // the editor.
    EXPECT_EQ(calls, QStringList({"refresh browsed", "cleanup", "edit"}));

    calls.clear();
    inputs.connectionStatus = LocationConnectionStatus::connected();
    state.setInputs(inputs);
    state.triggerPrimary();
    state.triggerSecondary(); // Back from the empty state: no clean-up here
    state.back();
    // The picker opens another location; the one on show stays as it is.
    inputs.repositories.append(RepositoryProfile{QUuid::createUuid(), QStringLiteral("Other"),
                                                 RepositoryBackend::local(QStringLiteral("/srv/o")), QUuid::createUuid()});
    state.setInputs(inputs);
    state.chooseLocation(0);
    state.chooseLocation(1);
    state.chooseLocation(3);
    // In the empty state the primary button refreshes without an ID, and its Back goes straight to
    // the main screen, while back() cleans up first. Of the three picks, 0 is the location on show
    // and 3 is past the two entries, so index 1 alone opens something.
    EXPECT_EQ(calls, QStringList({"refresh none", "main", "cleanup", "main", "open other"}));
}

TEST(SnapshotBrowserViewStateTest, SpacePreviewsOnlyASelectedFileWhileTheSearchFieldHasNoFocus)
{
    // The last two members have defaults, so most cases can leave them out; a case that sets
    // selectedIsListed has to give the status as well.
    struct Case
    {
        const char *name;
        std::optional<ResticNode> selected;
        bool searchFocused;
        bool handled;
        LocationConnectionStatus status = LocationConnectionStatus::connected();
        bool selectedIsListed = true;
    };
    const ResticNode file = browserNode(QStringLiteral("/home/a.txt"), QStringLiteral("file"));
    // One case is handled; each of the others breaks a single condition: a selection, a regular
    // file, no focus in the search field, panes on show, and the file being in the list.
    const Case cases[] = {
        {"no selection", std::nullopt, false, false},
        {"a folder", browserNode(QStringLiteral("/home/a"), QStringLiteral("dir")), false, false},
        {"a file", file, false, true},
        {"a symbolic link", browserNode(QStringLiteral("/home/l"), QStringLiteral("symlink")), false, false},
        {"a file while typing a search", file, true, false},
        {"a file of a drive that went away", file, false, false, LocationConnectionStatus::unmounted()},
        {"a file of a location whose secrets are missing", file, false, false,
         LocationConnectionStatus::credentialsIncomplete()},
        {"a file not in the list shown", file, false, false, LocationConnectionStatus::connected(), false},
    };
    for (const Case &c : cases) {
        Browser browser;
        SnapshotBrowserViewState state;
        QStringList previews;
        SnapshotBrowserViewState::Actions actions;
        actions.previewNode = [&](const ResticNode &n) { previews << n.path; };
        state.setActions(actions);
        auto inputs = browser.inputs();
        // A snapshot is listed and selected, so the connected cases show the panes; otherwise each
        // case would fail for the wrong reason.
        inputs.snapshots = {snapshot(QStringLiteral("aaaa1111"))};
        inputs.selectedSnapshotID = QStringLiteral("aaaa1111");
        inputs.connectionStatus = c.status;
        // Another file is in the list in every case, so the unlisted selection is tested against a
        // list that has entries.
        inputs.directoryNodes = {browserNode(QStringLiteral("/home/b.txt"), QStringLiteral("file"))};
        if (c.selected && c.selectedIsListed)
            inputs.directoryNodes.append(*c.selected);
        inputs.selectedNode = c.selected;
        state.setInputs(inputs);
        state.setSearchFieldFocused(c.searchFocused);
        EXPECT_EQ(state.handleSpaceKey(), c.handled) << c.name;
        // Ties the return value to the effect: a handled key gives exactly one preview, a refused
        // one gives none.
        EXPECT_EQ(previews.size(), c.handled ? 1 : 0) << c.name;
    }
}

TEST(SnapshotBrowserViewStateTest, ArrowsMoveTheFolderSelectionOverThePanesWhileTheSearchFieldHasNoFocus)
{
    Browser browser;
    SnapshotBrowserViewState state;
    QList<int> steps;
    SnapshotBrowserViewState::Actions actions;
    actions.moveSelection = [&](int step) { steps << step; };
    state.setActions(actions);
    auto inputs = browser.inputs();
    state.setInputs(inputs);
    EXPECT_FALSE(state.handleArrowKey(1)); // an empty state, no list
    // A blank snapshot is enough, since the panes appear as soon as the list has an entry.
    inputs.snapshots = {ResticSnapshot()};
    state.setInputs(inputs);
    EXPECT_TRUE(state.handleArrowKey(1));
    EXPECT_TRUE(state.handleArrowKey(-1));
    state.setSearchFieldFocused(true);
    // While the user types a search the arrows are left to the field, so no step is passed on.
    EXPECT_FALSE(state.handleArrowKey(1));
    // The step goes to the callback with its sign unchanged, 1 for down and -1 for up, and the two
    // refused keys left nothing.
    EXPECT_EQ(steps, (QList<int>{1, -1}));
}

TEST(SnapshotBrowserViewStateTest, PickerListsEveryLocationAndShowsTheBrowsedOne)
{
    Browser browser;
    SnapshotBrowserViewState state;
    auto inputs = browser.inputs(false);
    state.setInputs(inputs);
    // With no locations there is nothing to pick from, so the picker is hidden.
    EXPECT_FALSE(state.showsPicker());

    const RepositoryProfile other{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/n")),
                                  QUuid::createUuid()};
    // The browsed location is put second, so that index 1 can't be mistaken for a default of 0.
    inputs.repositories = {other, browser.location};
    inputs.restoreRepository = browser.location;
    inputs.activeErrorMessage = QStringLiteral("boom");
    state.setInputs(inputs);
    EXPECT_TRUE(state.showsPicker());
    EXPECT_EQ(state.pickerIndex(), 1);
    EXPECT_EQ(state.pickerEntries()[0].toMap()[QStringLiteral("name")].toString(), QStringLiteral("NAS"));
    // The banner depends on there being an error message and appears although the location itself
    // is connected by default or not yet checked.
    EXPECT_TRUE(state.showsErrorBanner());
    EXPECT_EQ(state.errorMessage(), QStringLiteral("boom"));
}

} // namespace
} // namespace halvet
