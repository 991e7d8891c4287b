/*
 * Checks the small value types behind the windows: how a plan draft is filled, how sheets, tabs
 * and statuses compare, and which texts they are read from and written to. The draft tests start
 * from nothing or from a plan built by one helper, and a draft's own id then reappears inside the
 * sheet ids. No view model or coordinator is built here, so each test makes its values in place
 * and shares no state with the others.
 */
#include "ViewModels/ActiveSheet.h"
#include "ViewModels/ActivityLogEntry.h"
#include "ViewModels/DestinationProgressStatus.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "ViewModels/PlanDraft.h"
#include "ViewModels/PlanEditorTab.h"
#include "ViewModels/SettingsTab.h"
#include "ViewModels/SidebarSelection.h"
#include "ViewModels/WorkspaceSurface.h"

#include <QSet>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The flags, schedule, size limit, excludes and retention set here differ from what a new draft
// starts with (hourly against daily22, 0 against 5 GB), so a field that is not copied shows up as
// its default. The ids are random on each call, so tests compare with the returned plan and not
// with constants.
BackupPlan storedPlan()
{
    BackupPlan plan(QUuid::createUuid(), QStringLiteral("Work"), QUuid::createUuid());
    plan.sourcePaths = {QStringLiteral("~/src")};
    plan.customExcludes = {QStringLiteral("*.o"), QStringLiteral("build/")};
    plan.schedule = PlanSchedule::hourly;
    plan.wakeCatchUp = false;
    plan.guards.pauseOnPersonalHotspot = false;
    plan.useDeveloperExcludes = false;
    plan.maxFileSizeGB = 0;
    plan.retentionPreset = RetentionPreset::standard7d4w6m;
    return plan;
}

TEST(PlanDraftTest, NewDraftTakesTheDefaultsAndTheDefaultDestinationWhenGiven)
{
    const QUuid destination = QUuid::createUuid();
    const PlanDraft withDestination(std::nullopt, destination, QStringLiteral("Docs"));
    EXPECT_FALSE(withDestination.existingPlanID);
    EXPECT_EQ(withDestination.activeTab, PlanEditorTab::sources);
    EXPECT_EQ(withDestination.name, QStringLiteral("Docs"));
    // The default destination becomes the one entry of the list; it is not merely offered as a
    // choice.
    EXPECT_EQ(withDestination.destinationIDs, QList<QUuid>{destination});
    EXPECT_TRUE(withDestination.sources.isEmpty());
    EXPECT_EQ(withDestination.schedule, PlanSchedule::daily22);
    // These flags share one expectation, so a failure tells that one of them is off but not which.
    EXPECT_TRUE(withDestination.isEnabled && withDestination.wakeCatchUp && withDestination.preventSleep
                && withDestination.pauseOnHotspot && withDestination.pauseOnBattery20 && withDestination.devCaches
                && withDestination.cloudFiles);
    EXPECT_EQ(withDestination.maxFileSizeGB, 5);
    EXPECT_EQ(withDestination.customGlobsText, QStringLiteral("*.tmp\n.DS_Store"));
    EXPECT_EQ(withDestination.retentionPreset, RetentionPreset::keepAll);

    // Without a default destination the list stays empty, rather than holding a null id.
    EXPECT_TRUE(PlanDraft(std::nullopt, std::nullopt, QString()).destinationIDs.isEmpty());
}

TEST(PlanDraftTest, StoredPlanIsCopiedAndItsNameWinsOverTheDefault)
{
    const BackupPlan plan = storedPlan();
    // The random destination and the name "ignored" are bait: either would appear in the draft if
    // a default won over what the plan stores.
    const PlanDraft draft(plan, QUuid::createUuid(), QStringLiteral("ignored"));
    EXPECT_EQ(draft.existingPlanID, plan.id);
    EXPECT_EQ(draft.name, QStringLiteral("Work"));
    EXPECT_EQ(draft.destinationIDs, plan.destinationIDs);
    EXPECT_EQ(draft.sources, plan.sourcePaths);
    EXPECT_EQ(draft.schedule, PlanSchedule::hourly);
    EXPECT_FALSE(draft.wakeCatchUp);
    EXPECT_FALSE(draft.pauseOnHotspot);
    EXPECT_FALSE(draft.devCaches);
    // Zero is a stored value of its own and must not be taken for "not set", which would bring
    // back the default of 5.
    EXPECT_EQ(draft.maxFileSizeGB, 0);
    // The patterns are joined one per line, with no line break after the last: "*.o" and "build/"
    // give "*.o\nbuild/".
    EXPECT_EQ(draft.customGlobsText, QStringLiteral("*.o\nbuild/"));
    EXPECT_EQ(draft.retentionPreset, RetentionPreset::standard7d4w6m);
}

TEST(PlanDraftTest, PlanWithoutDestinationsOrExclusions)
{
    BackupPlan plan = storedPlan();
    plan.destinationIDs.clear();
    plan.customExcludes.clear();
    const QUuid fallback = QUuid::createUuid();
    // The default destination also serves an existing plan, but only when its own list is empty.
    EXPECT_EQ(PlanDraft(plan, fallback, QString()).destinationIDs, QList<QUuid>{fallback});
    EXPECT_TRUE(PlanDraft(plan, std::nullopt, QString()).destinationIDs.isEmpty());
    // An empty exclude list stays empty text; the default patterns are for new drafts and must not
    // creep into a plan that has none.
    EXPECT_EQ(PlanDraft(plan, std::nullopt, QString()).customGlobsText, QString());
}

TEST(PlanDraftTest, TwoDraftsOfOnePlanAreDifferentSheets)
{
    const BackupPlan plan = storedPlan();
    const PlanDraft first(plan, std::nullopt, QString());
    const PlanDraft second(plan, std::nullopt, QString());
    // Both drafts hold the same plan and the same contents, so only an identity of their own can
    // tell them apart. The sheet ids carry that identity too, and so opening the same plan twice
    // gives two sheets.
    EXPECT_NE(first, second);
    EXPECT_NE(ActiveSheet::planEditor(first).id(), ActiveSheet::planEditor(second).id());
}

TEST(ActiveSheetTest, IdentityTexts)
{
    const PlanDraft draft(std::nullopt, std::nullopt, QString());
    const QUuid location = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    // With no draft behind it the sheet gets the fixed ending "root"; with one, the ending is the
    // draft's id.
    EXPECT_EQ(ActiveSheet::addLocation(std::nullopt).id(), QStringLiteral("add-loc-root"));
    EXPECT_EQ(ActiveSheet::addLocation(draft).id(), QStringLiteral("add-loc-") + draft.idText());
    EXPECT_EQ(draft.idText(), draft.idText().toUpper());
    // The id was parsed from lower case, yet the text has it in upper case and without braces.
    EXPECT_EQ(ActiveSheet::editLocation(location).id(),
              QStringLiteral("edit-loc-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    EXPECT_EQ(ActiveSheet::planEditor(draft).id(), QStringLiteral("plan-") + draft.idText());
    EXPECT_EQ(ActiveSheet::fdaGuide().id(), QStringLiteral("fda-guide"));
    EXPECT_EQ(ActiveSheet::diagnosticLogs().id(), QStringLiteral("diagnostic-logs"));
}

TEST(ViewModelTypesTest, RawValuesReadBackAndNothingElseReads)
{
    // The surfaces and the log levels are listed by hand, so a new one has to be added here, while
    // the tabs come from allCases() and are covered as soon as they are in it.
    for (const WorkspaceSurface surface :
         {WorkspaceSurface::main, WorkspaceSurface::restore, WorkspaceSurface::onboarding})
        EXPECT_EQ(WorkspaceSurface::fromRawValue(surface.rawValue()), surface);
    for (const SettingsTab tab : SettingsTab::allCases())
        EXPECT_EQ(SettingsTab::fromRawValue(tab.id()), tab);
    for (const PlanEditorTab tab : PlanEditorTab::allCases())
        EXPECT_EQ(PlanEditorTab::fromRawValue(tab.id()), tab);
    for (const auto level : {ActivityLogEntry::Level::info, ActivityLogEntry::Level::success,
                             ActivityLogEntry::Level::warning, ActivityLogEntry::Level::error})
        EXPECT_EQ(ActivityLogEntry::levelFromRawValue(ActivityLogEntry::rawValue(level)), level);

    // Near misses: wrong case, empty text, a trailing space, a plural, a shortened word. Each is
    // tried on all four types, so reading has to be exact, and an unknown text gives no value
    // instead of a default.
    for (const QString &text : {QStringLiteral("Main"), QStringLiteral(""), QStringLiteral("restore "),
                                QStringLiteral("GENERAL"), QStringLiteral("policies"), QStringLiteral("warn")}) {
        EXPECT_FALSE(WorkspaceSurface::fromRawValue(text)) << text.toStdString();
        EXPECT_FALSE(SettingsTab::fromRawValue(text)) << text.toStdString();
        EXPECT_FALSE(PlanEditorTab::fromRawValue(text)) << text.toStdString();
        EXPECT_FALSE(ActivityLogEntry::levelFromRawValue(text)) << text.toStdString();
    }
}

TEST(ViewModelTypesTest, TabTitlesAndOrder)
{
    // Comparing lists checks the order as well as the contents, so moving a tab fails here.
    EXPECT_EQ(SettingsTab::allCases(),
              (QList<SettingsTab>{SettingsTab::general, SettingsTab::cache, SettingsTab::about}));
    EXPECT_EQ(SettingsTab(SettingsTab::cache).systemImage(), QStringLiteral("internaldrive.fill"));
    EXPECT_EQ(SettingsTab(SettingsTab::about).title(AppLanguage::zhHans), QStringLiteral("关于"));
    EXPECT_EQ(PlanEditorTab(PlanEditorTab::policy).title(AppLanguage::en), QStringLiteral("Schedule & Policy"));
    EXPECT_EQ(PlanEditorTab(PlanEditorTab::excludes).title(AppLanguage::zhHans), QStringLiteral("过滤排除"));
}

TEST(ViewModelTypesTest, StatusEquality)
{
    // The kind alone makes it an error; an empty message does not turn it into something else.
    EXPECT_TRUE(LocationConnectionStatus::connectionError(QString()).isError());
    EXPECT_FALSE(LocationConnectionStatus::unmounted().isError());
    EXPECT_NE(LocationConnectionStatus::connectionError(QStringLiteral("a")),
              LocationConnectionStatus::connectionError(QStringLiteral("b")));
    using State = DestinationProgressStatus::State;
    EXPECT_EQ(State::queued(), State::queued());
    EXPECT_NE(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("b")));

    const QUuid id = QUuid::createUuid();
    // The plan and the location share one id on purpose. Of the three entries the repeated plan
    // falls away and the location stays, which leaves 2, so both equality and hashing must tell
    // the kinds apart.
    QSet<SidebarSelection> selections{SidebarSelection::plan(id), SidebarSelection::location(id),
                                      SidebarSelection::plan(id)};
    EXPECT_EQ(selections.size(), 2);
}

} // namespace
} // namespace halvet
