/*
 * Checks the sidebar's plan and location rows, its texts, its callbacks and its change signal,
 * without building any view. A fixture supplies one workspace as the inputs of SidebarState. Some
 * tests pass those inputs straight to the static row functions and read typed rows; others hand
 * them to a SidebarState through setInputs and read the variant maps, colours and texts it
 * derives. Colours come from the shared Theme, which outlives a single test, so the colour test
 * sets the appearance first and puts it back to system at its end.
 */
#include "Persistence/PlanSchedule.h"
#include "Storage/RepositoryBackend.h"
#include "Views/Shell/SidebarState.h"
#include "Views/Style/Theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// A workspace with two plans and four locations, one location for each connection status the tests
// look at. The locations are members, so their ids stay the same for the life of the fixture,
// while each call of inputs() makes its plans anew with new ids. A selection or comparison by plan
// id must therefore use the plans of the same inputs object.
struct SidebarWorkspace
{
    RepositoryProfile drive{QUuid::createUuid(), QStringLiteral("Photos drive"), RepositoryBackend::local(QStringLiteral("/media/a/photos")),
                            QUuid::createUuid()};
    RepositoryProfile cloud{QUuid::createUuid(), QStringLiteral("Cloud"), RepositoryBackend::local(QStringLiteral("/srv/cloud")), QUuid::createUuid()};
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")), QUuid::createUuid()};
    RepositoryProfile broken{QUuid::createUuid(), QStringLiteral("Broken"), RepositoryBackend::local(QStringLiteral("/srv/b")), QUuid::createUuid()};

    SidebarState::Inputs inputs(AppLanguage language = AppLanguage::en)
    {
        // Zebra comes before Alpha in the list, so a sort by name would show. It has two
        // destinations, one of them paused, and is switched off: the row must still count 2.
        BackupPlan zebra(QUuid::createUuid(), QStringLiteral("Zebra"), QUuid(), QList<QUuid>{drive.id, nas.id});
        zebra.pausedDestinationIDs = {nas.id};
        zebra.isEnabled = false;
        // The other end of the count: a plan without destinations, which reads 0.
        BackupPlan alpha(QUuid::createUuid(), QStringLiteral("Alpha"), QUuid(), QList<QUuid>{});
        alpha.schedule = PlanSchedule::hourly;
        // Snapshot ids are set on the members before the list below copies them. Fourteen
        // characters here show the cut to 8, and the three of the NAS show that a shorter id stays
        // whole. The drive and the broken location have none.
        cloud.lastSnapshotID = QStringLiteral("4f2a9c1e77d0aa");
        nas.lastSnapshotID = QStringLiteral("abc");
        SidebarState::Inputs inputs;
        inputs.plans = {zebra, alpha};
        inputs.repositories = {drive, cloud, nas, broken};
        // The lambda keeps a pointer to this fixture and compares ids with its members, so the
        // workspace must outlive the inputs and any SidebarState that holds them. The tests
        // declare the workspace first for that reason.
        inputs.connectionStatus = [this](const RepositoryProfile &location) {
            if (location.id == drive.id)
                return LocationConnectionStatus::unmounted();
            if (location.id == broken.id)
                return LocationConnectionStatus::connectionError(QStringLiteral("check failed"));
            if (location.id == nas.id)
                return LocationConnectionStatus::credentialsIncomplete();
            return LocationConnectionStatus::connected();
        };
        inputs.language = language;
        return inputs;
    }
};

TEST(SidebarStateTest, PlanRowsInWorkspaceOrderWithScheduleAndEveryDestinationCounted)
{
    SidebarWorkspace workspace;
    auto inputs = workspace.inputs();
    const auto rows = SidebarState::planRowsOf(inputs);
    // An assertion that ends the test, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("Zebra")); // not sorted by name
    EXPECT_EQ(rows[0].subtitle, displayName(PlanSchedule::daily22, AppLanguage::en) + QStringLiteral(" · 2 dest"));
    EXPECT_EQ(rows[1].subtitle, displayName(PlanSchedule::hourly, AppLanguage::en) + QStringLiteral(" · 0 dest"));
    EXPECT_FALSE(rows[0].selected);

    // A selection is a kind plus an id. Alpha's id as a plan selects its row; the same id as a
    // location must not.
    inputs.selection = SidebarSelection::plan(inputs.plans[1].id);
    EXPECT_TRUE(SidebarState::planRowsOf(inputs)[1].selected);
    inputs.selection = SidebarSelection::location(inputs.plans[1].id); // same id, other kind
    EXPECT_FALSE(SidebarState::planRowsOf(inputs)[1].selected);

    const auto chinese = SidebarState::planRowsOf(workspace.inputs(AppLanguage::zhHans));
    EXPECT_EQ(chinese[0].subtitle, displayName(PlanSchedule::daily22, AppLanguage::zhHans) + QStringLiteral(" · 2 个目标"));
}

TEST(SidebarStateTest, LocationRowsShowTheirStatus)
{
    SidebarWorkspace workspace;
    auto inputs = workspace.inputs();
    // Rows follow the repositories list: 0 is the drive, 1 the cloud, 2 the NAS, 3 the broken
    // location.
    auto rows = SidebarState::locationRowsOf(inputs);
    ASSERT_EQ(rows.size(), 4);
    // Unmounted: gray, dimmed while not selected.
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("Disk Not Connected"));
    EXPECT_EQ(rows[0].dot, StatusTint::gray);
    EXPECT_EQ(rows[0].opacity, 0.78);
    // Connected with a snapshot: its first 8 characters.
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("4f2a9c1e"));
    EXPECT_EQ(rows[1].dot, StatusTint::green);
    // Secrets incomplete: orange dot and text (its short snapshot is not shown).
    EXPECT_EQ(rows[2].subtitle, QStringLiteral("Credentials Needed"));
    EXPECT_EQ(rows[2].dot, StatusTint::orange);
    EXPECT_TRUE(rows[2].subtitleIsWarning);
    // Connection error: red, the message is not shown.
    EXPECT_EQ(rows[3].subtitle, QStringLiteral("Connection Error"));
    EXPECT_EQ(rows[3].dot, StatusTint::red);
    // The preset follows the backend, not the name: the fixture gives each location a local path,
    // the one called Cloud too.
    EXPECT_EQ(rows[3].preset, QStringLiteral("local"));

    // With every location connected, the subtitle depends on the last snapshot alone, so rows 0
    // and 2 lose their status texts.
    inputs.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connected(); };
    rows = SidebarState::locationRowsOf(inputs);
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("Ready")); // never backed up
    EXPECT_EQ(rows[2].subtitle, QStringLiteral("abc"));   // shorter than 8

    // Built again to bring back the mixed statuses. The drive's id is unchanged, so the selection
    // finds row 0, and being selected lifts its opacity from 0.78 to 1.
    inputs = workspace.inputs();
    inputs.selection = SidebarSelection::location(workspace.drive.id);
    EXPECT_EQ(SidebarState::locationRowsOf(inputs)[0].opacity, 1.0);
    const auto chinese = SidebarState::locationRowsOf(workspace.inputs(AppLanguage::zhHans));
    EXPECT_EQ(chinese[0].subtitle, QStringLiteral("磁盘未连接"));
    EXPECT_EQ(chinese[2].subtitle, QStringLiteral("待补填密钥"));
}

TEST(SidebarStateTest, SelectedRowsTurnWhiteOnTheSelectionFill)
{
    // A fixed appearance, because the colours expected below are read from the theme's current
    // palette.
    Theme::shared()->setAppearance(AppAppearance::light);
    SidebarWorkspace workspace;
    SidebarState state;
    auto inputs = workspace.inputs();
    // The NAS is chosen because its subtitle is a warning: selection has to win over the orange.
    inputs.selection = SidebarSelection::location(workspace.nas.id);
    state.setInputs(inputs);
    const QVariantMap selected = state.locationRows()[2].toMap();
    EXPECT_TRUE(selected[QStringLiteral("selected")].toBool());
    EXPECT_EQ(selected[QStringLiteral("background")].value<QColor>(), Theme::shared()->palette().selectionFill);
    EXPECT_EQ(selected[QStringLiteral("foreground")].value<QColor>(), QColor(Qt::white));
    // Selected, the credentials text is white at 85 % like any selected row.
    EXPECT_EQ(selected[QStringLiteral("subtitleColor")].value<QColor>(), Theme::alpha(Qt::white, 0.85));

    // The same row without the selection goes back to orange, which shows that the white came from
    // the selection.
    inputs.selection.reset();
    state.setInputs(inputs);
    EXPECT_EQ(state.locationRows()[2].toMap()[QStringLiteral("subtitleColor")].value<QColor>(), Theme::shared()->orange());
    // The dimmed row of a disk that is not connected keeps a subtitle that reads once faded.
    EXPECT_EQ(state.locationRows()[0].toMap()[QStringLiteral("subtitleColor")].value<QColor>(),
              Theme::shared()->palette().dimmedSecondary);
    const QVariantMap plan = state.planRows()[0].toMap();
    EXPECT_EQ(plan[QStringLiteral("iconTint")].value<QColor>(), Theme::shared()->accent());
    // Alpha 0: a row that is not selected paints no fill. Zebra is switched off, yet its icon has
    // the accent colour.
    EXPECT_EQ(plan[QStringLiteral("background")].value<QColor>().alpha(), 0);
    Theme::shared()->setAppearance(AppAppearance::system);
}

TEST(SidebarStateTest, TextsAndActions)
{
    SidebarState state;
    QStringList calls;
    // The callbacks are matched by position: select, new plan, add location, open settings. Each
    // appends a line to the log, so both the order of the calls and their arguments can be
    // compared.
    state.setActions({
        [&](const SidebarSelection &selection) {
            calls << (selection.isPlan() ? QStringLiteral("plan ") : QStringLiteral("location ")) + selection.idText();
        },
        [&] { calls << QStringLiteral("new plan"); },
        [&] { calls << QStringLiteral("add location"); },
        [&](SettingsTab tab) { calls << QStringLiteral("settings ") + tab.id(); },
    });
    // The select methods take an id as text and pass on a SidebarSelection. The expected text is
    // built through SidebarSelection too, so the test does not depend on how idText writes an id.
    const QUuid id = QUuid::createUuid();
    state.selectPlan(id.toString(QUuid::WithoutBraces));
    state.selectLocation(id.toString(QUuid::WithoutBraces));
    state.newPlan();
    state.addLocation();
    state.openSettings();
    // Settings and About share one callback and differ in the tab they pass, general or about.
    state.openAbout();
    EXPECT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0], QStringLiteral("plan ") + SidebarSelection::plan(id).idText());
    EXPECT_EQ(calls[1], QStringLiteral("location ") + SidebarSelection::location(id).idText());
    EXPECT_EQ(calls.mid(2), (QStringList{QStringLiteral("new plan"), QStringLiteral("add location"), QStringLiteral("settings general"),
                                         QStringLiteral("settings about")}));

    // Default inputs hold no engine info, which is the first of two ways to reach the unknown
    // version text.
    SidebarState::Inputs inputs;
    inputs.language = AppLanguage::zhHans;
    state.setInputs(inputs);
    EXPECT_EQ(state.plansTitle(), QStringLiteral("备份计划"));
    EXPECT_EQ(state.locationsTitle(), QStringLiteral("存储位置"));
    EXPECT_EQ(state.newPlanText(), QStringLiteral("+ 新建"));
    EXPECT_EQ(state.addLocationText(), QStringLiteral("+ 添加"));
    EXPECT_EQ(state.noPlansText(), QStringLiteral("暂无备份计划"));
    EXPECT_EQ(state.noLocationsText(), QStringLiteral("暂无存储位置"));
    EXPECT_EQ(state.settingsText(), QStringLiteral("设置"));
    // restic's version as read, "unknown" before.
    EXPECT_EQ(state.engineText(), QStringLiteral("restic 版本未知"));
    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    inputs.engineInfo = info;
    state.setInputs(inputs);
    EXPECT_EQ(state.engineText(), QStringLiteral("restic 0.18.0"));
    inputs.language = AppLanguage::en;
    state.setInputs(inputs);
    EXPECT_EQ(state.noPlansText(), QStringLiteral("No backup plans"));
    EXPECT_EQ(state.noLocationsText(), QStringLiteral("No storage locations"));
    EXPECT_EQ(state.newPlanText(), QStringLiteral("+ New"));
    EXPECT_EQ(state.addLocationText(), QStringLiteral("+ Add"));
    EXPECT_EQ(state.engineText(), QStringLiteral("restic 0.18.0"));
    // The second way: engine info is present but its version is empty, and the text is the same as
    // with no info.
    inputs.engineInfo->version.clear();
    state.setInputs(inputs);
    EXPECT_EQ(state.engineText(), QStringLiteral("restic unknown"));
}

// Most changes of the view model touch nothing the sidebar shows: those leave its rows alone (a
// new list would make the repeaters build every row again); any change of what it shows is told.
TEST(SidebarStateTest, TellsAChangeOnlyWhenSomethingShownChanged)
{
    SidebarWorkspace workspace;
    SidebarState state;
    state.setInputs(workspace.inputs());
    const QVariantList rows = state.planRows();
    // The spy is attached after the first setInputs, so filling the empty state is not counted.
    QSignalSpy changed(&state, &SidebarState::changed);

    // Taken from the state itself. A second workspace.inputs() would carry new plan ids and so
    // would not be equal.
    SidebarState::Inputs same = state.inputs();
    state.setInputs(same);
    EXPECT_EQ(changed.size(), 0);

    // One edit of otherwise unchanged inputs; the text names the failing case in the trace.
    struct Case
    {
        const char *what;
        std::function<void(SidebarState::Inputs &)> change;
    };
    const Case cases[] = {
        {"a plan renamed", [](SidebarState::Inputs &inputs) { inputs.plans[0].name = QStringLiteral("Yak"); }},
        {"a row selected", [](SidebarState::Inputs &inputs) { inputs.selection = SidebarSelection::plan(inputs.plans[1].id); }},
        {"another language", [](SidebarState::Inputs &inputs) { inputs.language = AppLanguage::zhHans; }},
        {"restic's version read", [](SidebarState::Inputs &inputs) {
             EngineBinaryInfo info;
             info.version = QStringLiteral("0.18.1");
             inputs.engineInfo = info;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        changed.clear();
        SidebarState::Inputs inputs = workspace.inputs();
        state.setInputs(inputs);
        // The fresh inputs bring new plan ids, so setting them may itself signal a change.
        // Clearing here leaves just the signal caused by the edit.
        changed.clear();
        c.change(inputs);
        state.setInputs(inputs);
        // Exactly one signal for each setInputs, whichever input was edited.
        EXPECT_EQ(changed.size(), 1);
    }
}

} // namespace
} // namespace halvet
