/*
 * Drives the plan editor sheet's state object directly and checks the texts it offers, the drafts
 * it accepts and the requests it sends out. Data enters through setInputs() (locations, plans,
 * language, running backup) and setDraft(). It leaves through the action callbacks, which a shared
 * fixture replaces with recorders whose answers a test can change between calls. Inputs go in
 * before the draft, because the sheet drops destinations whose location it does not know when it
 * takes a draft. The fixture's tasks await nothing, so most results are read right after the call.
 * The lookup of links on disk is the exception and is waited for.
 */
#include "Storage/RepositoryBackend.h"
#include "ViewModels/AsyncTask.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Plans/PlanEditorPolicyTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "Views/Plans/PlanEditorSourcesTabState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>
#include <utility>

namespace halvet {
namespace {

// Awaits nothing, so the save finishes within the call that started it. The tests depend on that:
// they read dismissals and isSaving() straight after save(), without running an event loop.
AsyncTask<bool> savedAnswer(bool saved)
{
    co_return saved;
}

AsyncTask<> nothing()
{
    co_return;
}

// Turns an optional into the two forms a finished count can take: a number gives an outcome with a
// value and an empty error, while nullopt gives an outcome with no value and an exception. A
// failed count is thus reported inside the outcome and is not thrown out of the task.
AsyncTask<WorkOutcome<qint64>> countedOutside(std::optional<qint64> count)
{
    if (!count)
        co_return WorkOutcome<qint64>{std::nullopt, std::make_exception_ptr(std::runtime_error("unreachable"))};
    co_return WorkOutcome<qint64>{count, {}};
}

// A workspace of two locations and an editor with actions that record what it asks for.
struct Editor
{
    // The two repository folders matter to the tests on nesting: /srv/nas and /media/u/drive share
    // no parent but the root, so a source can contain one, both or neither. Both profiles are
    // declared before the state because the constructor reads them through inputs().
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")),
                          QUuid::createUuid()};
    RepositoryProfile drive{QUuid::createUuid(), QStringLiteral("Drive"),
                            RepositoryBackend::local(QStringLiteral("/media/u/drive")), QUuid::createUuid()};
    // The actions given to this object capture the fixture's address, so an Editor has to stay
    // where it was constructed and must not be copied or moved.
    PlanEditorSheetState state;
    QList<PlanDraft> saved;
    QList<QUuid> deleted;
    QList<PlanDraft> handedToAddLocation;
    int dismissals = 0;
    // Read when the save action runs, not when the actions are set, so a test can have one save
    // refused and the next accepted on the same sheet.
    bool saveAnswer = true;
    // What planExists answers once a deletion has run: true plays a deletion that was refused or
    // failed, false one that succeeded.
    bool planStillExists = false;
    // The message the view model reported last, until the sheet takes it.
    std::optional<QString> reportedError;
    // Per location, the snapshots no plan marked (none: the count fails); the locations asked.
    QHash<QUuid, std::optional<qint64>> outside;
    QList<QUuid> countedLocations;

    Editor()
    {
        // The locations must be known before a test sets its draft, or the draft would lose its
        // destinations on the way in.
        state.setInputs(inputs());
        PlanEditorSheetState::Actions actions;
        actions.savePlanDraft = [this](PlanDraft draft) {
            saved.append(draft);
            return savedAnswer(saveAnswer);
        };
        actions.deletePlan = [this](QUuid id) {
            deleted.append(id);
            return nothing();
        };
        actions.planExists = [this](const QUuid &) { return planStillExists; };
        actions.snapshotsOutsidePlans = [this](QUuid location, std::stop_token) {
            countedLocations.append(location);
            // A location missing from the hash counts as 0 and succeeds, whereas one stored with
            // nullopt makes the count fail. Tests that do not care about counts can therefore
            // leave the hash empty.
            return countedOutside(outside.value(location, qint64(0)));
        };
        // Taking empties the stored message, so a second take yields nothing. The delete test uses
        // this to see that the sheet really removed the message and did not just read it.
        actions.takeErrorMessage = [this] { return std::exchange(reportedError, std::nullopt); };
        actions.openAddLocation = [this](const PlanDraft &draft) { handedToAddLocation.append(draft); };
        actions.dismiss = [this] { ++dismissals; };
        state.setActions(actions);
    }

    // Builds a fresh value on each call, with no plans and no running backup filled in. A test
    // changes what it needs on its copy and passes it to setInputs(), and a later
    // setInputs(inputs()) undoes that.
    PlanEditorSheetState::Inputs inputs(AppLanguage language = AppLanguage::en) const
    {
        PlanEditorSheetState::Inputs inputs;
        inputs.language = language;
        inputs.repositories = {nas, drive};
        inputs.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connected(); };
        return inputs;
    }

    // Without a plan the draft counts as new. It starts with NAS as its one destination and with
    // no source, so it cannot be saved until a test adds a source.
    PlanDraft newDraft() const { return PlanDraft(std::nullopt, nas.id, QString()); }

    // Creates a plan with a new id on each call. A test that compares ids has to keep one draft
    // and reuse it.
    PlanDraft existingDraft() const
    {
        BackupPlan plan(QUuid::createUuid(), QStringLiteral("Docs"), nas.id);
        plan.sourcePaths = {QStringLiteral("~/Documents")};
        return PlanDraft(plan, nas.id, plan.name);
    }
};

TEST(PlanEditorSheetStateTest, TitleAndDeleteFollowWhetherThePlanIsSaved)
{
    Editor editor;
    editor.state.setDraft(editor.newDraft());
    EXPECT_EQ(editor.state.title(), QStringLiteral("New Backup Plan"));
    EXPECT_FALSE(editor.state.isDeletePresent());
    EXPECT_FALSE(editor.state.canDelete());

    editor.state.setDraft(editor.existingDraft());
    EXPECT_EQ(editor.state.title(), QStringLiteral("Edit Backup Plan"));
    EXPECT_TRUE(editor.state.isDeletePresent());
    EXPECT_TRUE(editor.state.canDelete());
    // The confirmation names the name as edited, not as saved.
    editor.state.setName(QStringLiteral("Work"));
    EXPECT_EQ(editor.state.deleteAlertTitle(), QStringLiteral("Delete Backup Plan 'Work'?"));

    // Changing the inputs translates the texts but leaves the edits in the draft alone: the name
    // is still 'Work' afterwards.
    editor.state.setInputs(editor.inputs(AppLanguage::zhHans));
    EXPECT_EQ(editor.state.title(), QStringLiteral("编辑备份计划"));
    EXPECT_EQ(editor.state.deleteAlertTitle(), QStringLiteral("确认删除备份计划「Work」？"));
    EXPECT_EQ(editor.state.name(), QStringLiteral("Work"));
}

// Laid out narrower than itself, the delete title wraps before the quoted name, never inside it.
TEST(PlanEditorSheetStateTest, DeleteTitleWrapsBeforeTheQuotedName)
{
    Editor editor;
    editor.state.setDraft(editor.existingDraft());
    // Between them the names offer the usual places for a line to break: single and double spaces,
    // the gaps between Chinese characters, hyphens, and the change from one script to another.
    const QString names[] = {QStringLiteral("Code & Developer Configs"), QStringLiteral("异地归档磁盘备份"),
                             QStringLiteral("NAS-Backup-Weekly"), QStringLiteral("Work  Laptop 工作")};
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        editor.state.setInputs(editor.inputs(language));
        for (const QString &name : names) {
            editor.state.setName(name);
            const QString title = editor.state.deleteAlertTitle();
            // Finds the first character of the name, just past the opening quote, while nameEnd is
            // the position of the closing quote. For "Delete Backup Plan 'Work'?" the quote is at
            // 19, so nameStart is 20 and nameEnd is 24. Searching from both ends works because no
            // name in the list contains a quote mark.
            const qsizetype nameStart = title.indexOf(language == AppLanguage::en ? u'\'' : u'「') + 1;
            const qsizetype nameEnd = title.lastIndexOf(language == AppLanguage::en ? u'\'' : u'」');
            QTextLayout layout(title, QFont());
            QTextOption option;
            // Restricts breaks to word boundaries. A piece without such a boundary runs past the
            // line width instead of being cut, so a break inside the name would mean that the
            // title itself permits one there.
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            int lines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides how much text this line takes and so where the next one
                // starts. 40 is narrow enough to force a wrap for each title.
                line.setLineWidth(40);
                // Positions strictly between nameStart and nameEnd count as inside the name. For
                // 'Work' those are 21 to 23, while a line that starts at 20 or at 24 passes.
                EXPECT_FALSE(line.textStart() > nameStart && line.textStart() < nameEnd)
                    << qPrintable(title) << " breaks at " << line.textStart();
                ++lines;
            }
            layout.endLayout();
            // Without a second line the check in the loop would pass without having tested
            // anything, so a title that fits on one line is a failure here.
            EXPECT_GT(lines, 1) << qPrintable(title);
        }
    }
}

TEST(PlanEditorSheetStateTest, TabTitlesCountEverySourceAndDestination)
{
    Editor editor;
    PlanDraft draft = editor.newDraft();
    EXPECT_EQ(draft.activeTab, PlanEditorTab::sources);
    editor.state.setDraft(draft);
    EXPECT_EQ(editor.state.tabTitles(), (QStringList{QStringLiteral("Sources (0)"), QStringLiteral("Destinations (1)"),
                                                     QStringLiteral("Exclusions"), QStringLiteral("Schedule & Policy")}));
    // The tab title counts entries as they stand, blank ones included: "~/a" and "  " give 2.
    // Whether the draft can be saved follows a different rule, under which blank sources do not
    // count.
    draft.sources = {QStringLiteral("~/a"), QStringLiteral("  ")};
    draft.destinationIDs.clear();
    editor.state.setDraft(draft);
    EXPECT_EQ(editor.state.tabTitles().mid(0, 2), (QStringList{QStringLiteral("Sources (2)"), QStringLiteral("Destinations (0)")}));
    editor.state.setInputs(editor.inputs(AppLanguage::zhHans));
    EXPECT_EQ(editor.state.tabTitles(),
              (QStringList{QStringLiteral("源目录 (2)"), QStringLiteral("目标位置 (0)"), QStringLiteral("过滤排除"),
                           QStringLiteral("调度与保留")}));

    editor.state.setActiveTabIndex(2);
    EXPECT_EQ(editor.state.draft().activeTab, PlanEditorTab::excludes);
    EXPECT_EQ(editor.state.activeTabID(), QStringLiteral("excludes"));
    // There are four tabs, with indexes 0 to 3. An index outside that range is ignored and the
    // current tab stays, here index 2, the exclusions.
    editor.state.setActiveTabIndex(7);
    EXPECT_EQ(editor.state.draft().activeTab, PlanEditorTab::excludes);
}

// Every local location whose repository folder lies inside a source is named while sources and
// destinations are chosen, whether the plan backs up to it or not: the run leaves each out. A
// folder that merely starts with the source's name is not inside it.
TEST(PlanEditorSheetStateTest, EveryLocationInsideASourceIsWarnedOf)
{
    Editor editor;
    PlanDraft draft = editor.newDraft();
    // Containment goes by whole folder names: /srv/na is a prefix of the text /srv/nas but does
    // not contain it, while /srv does. A source equal to the repository folder counts as well,
    // with or without a trailing slash, and the message quotes the source as the user wrote it.
    // Several warnings are joined by line breaks, NAS before Drive as in the inputs.
    const struct
    {
        const char *name;
        QStringList sources;
        QList<QUuid> destinations;
        QString warning;
    } cases[] = {
        {"apart", {QStringLiteral("/home/u")}, {editor.nas.id}, QString()},
        {"a prefix only", {QStringLiteral("/srv/na")}, {editor.nas.id}, QString()},
        {"inside", {QStringLiteral("/srv")}, {editor.nas.id},
         QStringLiteral("The repository folder of 'NAS' lies inside the source '/srv': the backups leave that folder out.")},
        {"the source itself, second destination", {QStringLiteral("/home/u"), QStringLiteral("/media/u/drive/")},
         {editor.nas.id, editor.drive.id},
         QStringLiteral("The repository folder of 'Drive' lies inside the source '/media/u/drive/': the backups leave that "
                        "folder out.")},
        {"a location the plan does not use", {QStringLiteral("/media/u")}, {editor.nas.id},
         QStringLiteral("The repository folder of 'Drive' lies inside the source '/media/u': the backups leave that "
                        "folder out.")},
        {"two locations", {QStringLiteral("/")}, {editor.nas.id},
         QStringLiteral("The repository folder of 'NAS' lies inside the source '/': the backups leave that folder out.\n"
                        "The repository folder of 'Drive' lies inside the source '/': the backups leave that folder out.")},
    };
    // The cases share one editor and one draft, so each expected text also shows that nothing is
    // left over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        draft.sources = c.sources;
        draft.destinationIDs = c.destinations;
        editor.state.setDraft(draft);
        EXPECT_EQ(editor.state.nestedRepositoryWarning(), c.warning);
    }
    // The destinations are still those of the last case, NAS alone, so Drive is again warned of
    // without being used by the plan. The language is switched after the draft is set, which shows
    // that the warning is reworded without a new draft.
    draft.sources = {QStringLiteral("/media/u/drive/")};
    editor.state.setDraft(draft);
    editor.state.setInputs(editor.inputs(AppLanguage::zhHans));
    EXPECT_EQ(editor.state.nestedRepositoryWarning(),
              QStringLiteral("「Drive」的仓库文件夹位于备份来源「/media/u/drive/」之内：备份时将跳过该文件夹。"));
}

TEST(PlanEditorSheetStateTest, SaveNeedsASourceThatIsNotBlankAndADestination)
{
    Editor editor;
    struct Case
    {
        const char *name;
        QStringList sources;
        bool withDestination;
        bool canSave;
    };
    // One source that is not blank is enough, even beside blank ones: " " with "~/Notes" can be
    // saved, while " " with a tab and line break cannot. Sources do not make up for a missing
    // destination.
    const Case cases[] = {
        {"no source", {}, true, false},
        {"only blank sources", {QStringLiteral(" "), QStringLiteral("\t\n")}, true, false},
        {"a source", {QStringLiteral(" "), QStringLiteral("~/Notes")}, true, true},
        {"no destination", {QStringLiteral("~/Notes")}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlanDraft draft = editor.newDraft();
        draft.sources = c.sources;
        if (!c.withDestination)
            draft.destinationIDs.clear();
        editor.state.setDraft(draft);
        EXPECT_EQ(editor.state.canSave(), c.canSave);
        editor.state.save();
        // Where saving is not possible, calling save() anyway must not reach the action, so the
        // rule is kept by save() itself and not just by a disabled button. Where it is possible,
        // this line accepts whatever was recorded.
        EXPECT_TRUE(editor.saved.isEmpty() || c.canSave);
        // The editor is shared by the cases, so a draft recorded here would otherwise make the
        // next case that cannot save fail.
        editor.saved.clear();
    }
}

TEST(PlanEditorSheetStateTest, SavedDraftClosesTheSheetAndARefusedOneKeepsItOpenWithTheDraft)
{
    Editor editor;
    PlanDraft draft = editor.newDraft();
    draft.sources = {QStringLiteral("~/Notes")};
    draft.name = QStringLiteral("Notes");
    editor.state.setDraft(draft);

    // A refusal has to end the saving state as well as keep the sheet open. If isSaving() stayed
    // true or the draft were lost, the user could not try again, which the second save below does
    // with the same draft.
    editor.saveAnswer = false;
    editor.state.save();
    ASSERT_EQ(editor.saved.size(), 1);
    EXPECT_EQ(editor.saved[0].name, QStringLiteral("Notes"));
    EXPECT_EQ(editor.dismissals, 0);
    EXPECT_FALSE(editor.state.isSaving());
    EXPECT_TRUE(editor.state.canSave());
    EXPECT_EQ(editor.state.draft().sources, draft.sources);

    editor.saveAnswer = true;
    editor.state.save();
    EXPECT_EQ(editor.saved.size(), 2);
    EXPECT_EQ(editor.dismissals, 1);
}

TEST(PlanEditorSheetStateTest, DestinationsOfRemovedLocationsNeverCountTowardTheMinimum)
{
    Editor editor;
    const QUuid removed = QUuid::createUuid();
    PlanDraft draft = editor.existingDraft();
    draft.destinationIDs = {removed, editor.nas.id};
    editor.state.setDraft(draft);
    // Dropped when the sheet takes the draft: the last real destination cannot be switched off.
    EXPECT_EQ(editor.state.draft().destinationIDs, QList<QUuid>{editor.nas.id});
    // Had the removed id stayed in the list, there would seem to be two destinations and NAS could
    // be switched off, leaving the plan with no location that exists.
    editor.state.destinations()->setDestination(editor.nas.id.toString(), false);
    EXPECT_EQ(editor.state.draft().destinationIDs, QList<QUuid>{editor.nas.id});

    // Only removed locations: nothing to save to.
    draft.destinationIDs = {removed};
    editor.state.setDraft(draft);
    EXPECT_TRUE(editor.state.draft().destinationIDs.isEmpty());
    EXPECT_FALSE(editor.state.canSave());

    // A location removed while the sheet is open: the save checks again and saves nothing.
    draft.destinationIDs = {editor.drive.id};
    editor.state.setDraft(draft);
    EXPECT_TRUE(editor.state.canSave());
    PlanEditorSheetState::Inputs withoutDrive = editor.inputs();
    withoutDrive.repositories = {editor.nas};
    editor.state.setInputs(withoutDrive);
    // The draft was accepted while Drive existed, so the filtering done by setDraft() cannot help
    // here. save() has to compare the destinations with the current locations itself, and then
    // finds none left.
    editor.state.save();
    EXPECT_TRUE(editor.saved.isEmpty());
    EXPECT_EQ(editor.dismissals, 0);
    EXPECT_FALSE(editor.state.canSave());

    // With one of two left, the save sends only the one that exists.
    draft.destinationIDs = {editor.nas.id, editor.drive.id};
    // Drive has to be back in the inputs before the draft is set. Otherwise setDraft() would
    // already drop it, and the save below would no longer show that it filters the destinations on
    // its own.
    editor.state.setInputs(editor.inputs());
    editor.state.setDraft(draft);
    editor.state.setInputs(withoutDrive);
    editor.state.save();
    ASSERT_EQ(editor.saved.size(), 1);
    EXPECT_EQ(editor.saved[0].destinationIDs, QList<QUuid>{editor.nas.id});
}

TEST(PlanEditorSheetStateTest, DeleteClosesOnlyOnceThePlanIsGone)
{
    Editor editor;
    const PlanDraft draft = editor.existingDraft();
    editor.state.setDraft(draft);
    editor.state.setName(QStringLiteral("Edited"));

    // Refused (its backup started meanwhile) or failed: the sheet stays with the edits and
    // shows why, taking the message off the main window behind it.
    editor.planStillExists = true;
    editor.reportedError = QStringLiteral("Cancel the active backup before deleting this plan.");
    // Only asks for confirmation: the delete action does not run until confirmDelete(), which also
    // closes the question.
    editor.state.requestDelete();
    EXPECT_TRUE(editor.state.isConfirmingDeletePlan());
    editor.state.confirmDelete();
    EXPECT_FALSE(editor.state.isConfirmingDeletePlan());
    EXPECT_EQ(editor.deleted, QList<QUuid>{*draft.existingPlanID});
    EXPECT_EQ(editor.dismissals, 0);
    EXPECT_EQ(editor.state.name(), QStringLiteral("Edited"));
    // The action returns nothing, so the sheet learns the outcome from planExists and the reason
    // from takeErrorMessage. The plan still exists here, which keeps the sheet open and puts the
    // message on it.
    EXPECT_EQ(editor.state.sheetError(), QStringLiteral("Cancel the active backup before deleting this plan."));
    EXPECT_FALSE(editor.reportedError);

    // A save clears the message of the delete.
    editor.saveAnswer = false;
    editor.state.save();
    EXPECT_TRUE(editor.state.sheetError().isEmpty());

    editor.planStillExists = false;
    // This time the plan is gone and no message is waiting, so the sheet closes without an error.
    editor.state.confirmDelete();
    EXPECT_EQ(editor.dismissals, 1);
    EXPECT_TRUE(editor.state.sheetError().isEmpty());
}

TEST(PlanEditorSheetStateTest, DeleteIsUnavailableWhileThePlansBackupRuns)
{
    Editor editor;
    const PlanDraft draft = editor.existingDraft();
    editor.state.setDraft(draft);
    PlanEditorSheetState::Inputs running = editor.inputs();
    // What matters is the id of the running plan, not that some backup is running: with a
    // different id the plan can still be deleted.
    running.runningBackupPlanID = QUuid::createUuid(); // another plan's run
    editor.state.setInputs(running);
    EXPECT_TRUE(editor.state.canDelete());

    running.runningBackupPlanID = draft.existingPlanID;
    editor.state.setInputs(running);
    EXPECT_FALSE(editor.state.canDelete());
    editor.state.requestDelete();
    EXPECT_FALSE(editor.state.isConfirmingDeletePlan());
    // Called directly, without an open question, to show that confirmDelete() has its own check
    // for a running backup. The check in requestDelete() alone would not cover a backup that
    // starts while the question is open.
    editor.state.confirmDelete();
    EXPECT_TRUE(editor.deleted.isEmpty());
    // Saving stays possible.
    EXPECT_TRUE(editor.state.canSave());
}

TEST(PlanEditorSheetStateTest, AddLocationHandsOverACopyOnTheDestinationsTab)
{
    Editor editor;
    PlanDraft draft = editor.newDraft();
    draft.name = QStringLiteral("Photos");
    draft.sources = {QStringLiteral("~/Pictures")};
    draft.customGlobsText = QStringLiteral("*.raw");
    editor.state.setDraft(draft);
    editor.state.destinations()->addLocation();
    ASSERT_EQ(editor.handedToAddLocation.size(), 1);
    // Taken from the state and not from the local draft, so the comparison includes whatever
    // setDraft() changed. Apart from the tab, the draft handed over must equal the one in the
    // sheet.
    PlanDraft expected = editor.state.draft();
    expected.activeTab = PlanEditorTab::destinations;
    EXPECT_EQ(editor.handedToAddLocation[0], expected);
    // The tab is changed in the copy alone; the sheet that handed it over stays on the sources.
    EXPECT_EQ(editor.state.draft().activeTab, PlanEditorTab::sources);

    // Coming back: the editor opens on the draft it handed over, on the destinations tab.
    PlanEditorSheetState reopened;
    reopened.setInputs(editor.inputs());
    reopened.setDraft(editor.handedToAddLocation[0]);
    EXPECT_EQ(reopened.draft(), expected);
    EXPECT_EQ(reopened.activeTabIndex(), 1);
}

TEST(PlanEditorSheetStateTest, CloseDropsTheDraft)
{
    // Closing dismisses the sheet once and sends nothing to the save action.
    Editor editor;
    editor.state.setDraft(editor.newDraft());
    editor.state.close();
    EXPECT_EQ(editor.dismissals, 1);
    EXPECT_TRUE(editor.saved.isEmpty());
}

// Removing a source leaves it in the plan's earlier snapshots, which the preset goes on thinning
// until none holds it; deleting the plan ends its thinning. The editor says both where the user
// acts, in the language chosen.
TEST(PlanEditorSheetStateTest, WhatRemovingASourceAndDeletingThePlanMeanForItsSnapshots)
{
    Editor editor;
    BackupPlan stored(QUuid::createUuid(), QStringLiteral("Docs"), editor.nas.id);
    stored.sourcePaths = {QStringLiteral("~/Documents"), QStringLiteral("/srv/photos"), QStringLiteral("/srv/music")};
    stored.retentionPreset = RetentionPreset::standard7d4w6m;
    // Sets up one case from start to finish and returns the notice and the delete message. The
    // stored plan goes into the inputs because the notice compares the draft with it: a source
    // that is in the plan but not in the draft counts as removed. The edit is applied before
    // setDraft(), so the sheet sees the finished draft.
    const auto show = [&](const BackupPlan &plan, AppLanguage language, const std::function<void(PlanDraft &)> &edit) {
        PlanEditorSheetState::Inputs inputs = editor.inputs(language);
        inputs.plans = {plan};
        editor.state.setInputs(inputs);
        PlanDraft draft(plan, editor.nas.id, plan.name);
        edit(draft);
        editor.state.setDraft(draft);
        editor.state.requestDelete();
        return std::pair(editor.state.sources()->removedSourcesNotice(), editor.state.deleteAlertMessage());
    };
    // The part of the delete message that holds for any preset. A sentence about thinning follows
    // it only if the plan's preset thins; under keepAll it stands alone.
    const QString kept = QStringLiteral("This deletes only the backup plan schedule and settings. Storage locations and "
                                        "existing snapshots remain untouched.");
    const QString keptZh = QStringLiteral("此操作仅删除备份计划配置与定时调度，不会删除任何存储位置或已备份的历史快照。");
    // The copies keep the id of the stored plan and differ in the preset alone, so a difference in
    // the texts comes from the preset.
    BackupPlan keepsAll = stored;
    keepsAll.retentionPreset = RetentionPreset::keepAll;
    BackupPlan compact = stored;
    compact.retentionPreset = RetentionPreset::compact3d2w1m;
    struct Case
    {
        const char *what;
        // A reference, so the plans must outlive the table. They are locals declared above it.
        const BackupPlan &plan;
        AppLanguage language;
        std::function<void(PlanDraft &)> edit;
        QString notice;
        QString deleteMessage;
    };
    // An empty notice means that none may appear, but an empty delete message means that it is not
    // checked. The time named in the notice is not simply the last figure of the preset: 7d · 4w ·
    // 6m gives about 6 months, yet 3d · 2w · 1m gives about 2 weeks. Paths are compared after
    // tidying, so a written-out home folder, a trailing slash, a leading space or a double slash
    // does not make a source look removed.
    const Case cases[] = {
        {"nothing removed", stored, AppLanguage::en, [](PlanDraft &) {}, QString(),
         kept + QStringLiteral(" Its snapshots are no longer thinned by 'Keep 7d · 4w · 6m': they stay until Prune "
                               "Snapshots… on a location's page removes them.")},
        {"a folder removed", stored, AppLanguage::en, [](PlanDraft &draft) { draft.sources.removeAt(1); },
         QStringLiteral("No longer backed up: '/srv/photos'. The plan's earlier snapshots still hold it, and 'Keep 7d · "
                        "4w · 6m' thins them out as before: after about 6 months at the latest, none is left."),
         kept + QStringLiteral(" Its snapshots are no longer thinned by 'Keep 7d · 4w · 6m': they stay until Prune "
                               "Snapshots… on a location's page removes them.")},
        {"the same folder written another way", stored, AppLanguage::en,
         [](PlanDraft &draft) { draft.sources = {QDir::homePath() + QStringLiteral("/Documents/"), QStringLiteral(" /srv/photos"), QStringLiteral("/srv//music")}; },
         QString(), QString()},
        {"two removed under another preset", compact, AppLanguage::en,
         [](PlanDraft &draft) { draft.sources = {QStringLiteral("~/Documents")}; },
         QStringLiteral("No longer backed up: '/srv/photos', '/srv/music'. The plan's earlier snapshots still hold them, "
                        "and 'Keep 3d · 2w · 1m' thins them out as before: after about 2 weeks at the latest, none is left."),
         QString()},
        {"removed while the draft now keeps every snapshot", stored, AppLanguage::en,
         [](PlanDraft &draft) {
             // The draft's preset decides, not the stored one. With keepAll chosen nothing would
             // be thinned any more, so the notice could not promise that the folder disappears
             // from the snapshots.
             draft.sources.removeAt(1);
             draft.retentionPreset = RetentionPreset::keepAll;
         },
         QString(), QString()},
        {"a plan that keeps every snapshot", keepsAll, AppLanguage::en, [](PlanDraft &draft) { draft.sources.removeAt(1); },
         QString(), kept},
        {"in Chinese", stored, AppLanguage::zhHans, [](PlanDraft &draft) { draft.sources.removeAt(1); },
         QStringLiteral("不再备份：「/srv/photos」。计划此前的快照中仍有它，并照常按「保留 7 天 · 4 周 · 6 个月」轮转清理：最迟约 6 "
                        "个月后，将不再留有任何一份。"),
         keptZh + QStringLiteral("此后不再按「保留 7 天 · 4 周 · 6 个月」轮转它的快照：它们将一直保留，直到在存储位置页面用「手动清理"
                                 "快照…」清理。")},
        {"a Chinese plan that keeps every snapshot", keepsAll, AppLanguage::zhHans, [](PlanDraft &) {}, QString(), keptZh},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto [notice, deleteMessage] = show(testCase.plan, testCase.language, testCase.edit);
        EXPECT_EQ(notice, testCase.notice);
        if (!testCase.deleteMessage.isEmpty()) {
            EXPECT_EQ(deleteMessage, testCase.deleteMessage);
        }
    }

    // A new plan removes nothing, and the notice follows the draft as it changes.
    editor.state.setInputs(editor.inputs());
    PlanDraft fresh = editor.newDraft();
    fresh.retentionPreset = RetentionPreset::standard7d4w6m;
    fresh.sources = {QStringLiteral("/srv/photos")};
    editor.state.setDraft(fresh);
    // The draft belongs to no stored plan, so there are no earlier snapshots to speak of and
    // removing its one source gives no notice, although its preset thins.
    editor.state.sources()->remove(0);
    EXPECT_EQ(editor.state.sources()->removedSourcesNotice(), QString());
    PlanEditorSheetState::Inputs inputs = editor.inputs();
    inputs.plans = {stored};
    editor.state.setInputs(inputs);
    editor.state.setDraft(PlanDraft(stored, editor.nas.id, stored.name));
    // Connected after the draft is set, so that the signals counted come from the removal. Index 2
    // is /srv/music, the third stored source.
    QSignalSpy changed(editor.state.sources(), &PlanEditorSourcesTabState::changed);
    editor.state.sources()->remove(2);
    // At least one signal is required so that a view knows to read the notice again; the exact
    // number is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(editor.state.sources()->removedSourcesNotice().startsWith(QStringLiteral("No longer backed up: '/srv/music'.")));
}

// Replacing a linked source by the folder it leads to, by a link to that link, or by a second name
// of its drive is no removal: the run reads the same folders before and after. The notice says so
// once the disk has told where the links lead; a folder really removed is still named.
TEST(PlanEditorSheetStateTest, ASourceNamedAnotherWayThroughLinksIsNoRemoval)
{
    QTemporaryDir scratch;
    // The temporary folder can itself be reached through a link, as on macOS. Starting from the
    // resolved path leaves the links made below as the ones being tested.
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/drive/Docs")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/drive/Photos")));
    // QFile::link() takes the target first and the link's name second. The result is Documents
    // leading to drive/Docs, Hop leading to Documents, and media leading to drive.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive/Docs"), root + QStringLiteral("/Documents")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Documents"), root + QStringLiteral("/Hop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive"), root + QStringLiteral("/media")));
    Editor editor;
    BackupPlan stored(QUuid::createUuid(), QStringLiteral("Docs"), editor.nas.id);
    stored.sourcePaths = {root + QStringLiteral("/Documents"), root + QStringLiteral("/drive/Photos")};
    stored.retentionPreset = RetentionPreset::standard7d4w6m;
    PlanEditorSheetState::Inputs inputs = editor.inputs();
    inputs.plans = {stored};
    editor.state.setInputs(inputs);

    // The stored sources come down to drive/Docs and drive/Photos. Hop reaches drive/Docs in two
    // steps, and media/Docs and media/Photos reach the same two folders through the drive's second
    // name. In the last case media/Docs still covers Documents, so just drive/Photos is missing,
    // and it is named as the plan stores it.
    const struct
    {
        const char *name;
        QStringList sources;
        QString notice;
    } cases[] = {
        {"the folder the link leads to", {root + QStringLiteral("/drive/Docs"), root + QStringLiteral("/drive/Photos")}, {}},
        {"a link to the link", {root + QStringLiteral("/Hop"), root + QStringLiteral("/drive/Photos")}, {}},
        {"a second name of the drive", {root + QStringLiteral("/media/Docs"), root + QStringLiteral("/media/Photos")}, {}},
        {"a folder removed", {root + QStringLiteral("/media/Docs")},
         QStringLiteral("No longer backed up: '%1/drive/Photos'. The plan's earlier snapshots still hold it, and 'Keep 7d · "
                        "4w · 6m' thins them out as before: after about 6 months at the latest, none is left.")
             .arg(root)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlanDraft draft(stored, editor.nas.id, stored.name);
        draft.sources = c.sources;
        editor.state.setDraft(draft);
        // The links are resolved in the background, so the notice can change after setDraft()
        // returns; waiting runs the event loop for up to 5 seconds. Both conditions are needed:
        // the text alone could match for a moment while a lookup is still under way and then
        // change.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return editor.state.sources()->removedSourcesNotice() == c.notice && !editor.state.pathProbes().isLookingUp();
        }, 5000)) << editor.state.sources()->removedSourcesNotice().toStdString();
    }
}

// The retention tab says that a plan thins only what it made and how many snapshots each of the
// draft's destinations holds outside any plan, counted once per destination when the tab shows:
// a destination with none, or whose count failed, adds nothing.
TEST(PlanEditorSheetStateTest, TheRetentionTabCountsEachDestinationsSnapshotsOutsidePlans)
{
    Editor editor;
    const RepositoryProfile cloud{QUuid::createUuid(), QStringLiteral("Cloud"), RepositoryBackend::local(QStringLiteral("/srv/cloud")),
                                  QUuid::createUuid()};
    PlanEditorSheetState::Inputs inputs = editor.inputs();
    inputs.repositories.append(cloud);
    editor.state.setInputs(inputs);
    // The three counts cover the plural wording (20), the singular (1) and a failed count. Drive
    // is not among the draft's destinations at first, so its count must not be asked for until it
    // is added.
    editor.outside = {{editor.nas.id, 20}, {editor.drive.id, 1}, {cloud.id, std::nullopt}};
    PlanDraft draft(std::nullopt, editor.nas.id, QStringLiteral("Docs"));
    draft.destinationIDs = {editor.nas.id, cloud.id};
    editor.state.setDraft(draft);
    PlanEditorPolicyTabState &policy = *editor.state.policy();
    const QString rule = QStringLiteral("A plan thins only the snapshots it made.");
    // Setting a draft on another tab asks for no counts, and until they arrive the note consists
    // of the general rule.
    EXPECT_TRUE(editor.countedLocations.isEmpty());
    EXPECT_EQ(policy.retentionNote(), rule);

    QSignalSpy changed(&policy, &PlanEditorPolicyTabState::changed);
    editor.state.setActiveTabIndex(int(PlanEditorTab::policy));
    // Showing the tab asks for each destination in the draft's order. Cloud is asked too, but its
    // count fails, so the note mentions NAS alone.
    EXPECT_EQ(editor.countedLocations, QList<QUuid>({editor.nas.id, cloud.id}));
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(policy.retentionNote(), rule + QStringLiteral(" 'NAS' also holds 20 snapshots made outside any plan, which "
                                                            "only Prune Snapshots… on its page reaches."));
    // With the tab already open, a new destination is counted at once. NAS and Cloud are not asked
    // again, so the list grows from two entries to three; the failed count is not repeated either.
    editor.state.editDraft([&](PlanDraft &edited) { edited.destinationIDs.append(editor.drive.id); });
    EXPECT_EQ(editor.countedLocations, QList<QUuid>({editor.nas.id, cloud.id, editor.drive.id}));
    EXPECT_EQ(policy.retentionNote(), rule + QStringLiteral(" 'NAS' also holds 20 snapshots made outside any plan, which "
                                                            "only Prune Snapshots… on its page reaches. 'Drive' also holds 1 "
                                                            "snapshot made outside any plan, which only Prune Snapshots… on "
                                                            "its page reaches."));
    // New inputs reword the note from the counts already held. The total of 4 checked further down
    // shows that nothing was counted again here.
    editor.state.setInputs(editor.inputs(AppLanguage::zhHans) /* without Cloud */);
    EXPECT_EQ(policy.retentionNote(), QStringLiteral("计划只轮转它自己生成的快照。「NAS」另有 20 份快照不属于任何计划，只有该位置页面的"
                                                     "「手动清理快照…」会清理它们。「Drive」另有 1 份快照不属于任何计划，只有该位置"
                                                     "页面的「手动清理快照…」会清理它们。"));
    // Another draft counts again (Cloud is no longer a location to count).
    editor.outside.insert(editor.nas.id, 0);
    // Makes the retention tab the one shown as soon as the draft is set, so the counting starts
    // without a change of tab.
    draft.activeTab = PlanEditorTab::policy;
    editor.state.setDraft(draft);
    // Three earlier counts and one new one for NAS. This draft lists NAS and Cloud, but Cloud is
    // no longer among the locations and is dropped. NAS now has 0, so the note shrinks back to the
    // rule, which also shows that the earlier 20 was not reused.
    EXPECT_EQ(editor.countedLocations.size(), 4);
    EXPECT_EQ(policy.retentionNote(), QStringLiteral("计划只轮转它自己生成的快照。"));
}

} // namespace
} // namespace halvet
