#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Plans/PlanEditorSheetState.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

namespace halvet::test {

// A sample workspace (a NAS folder, an R2 bucket, an SFTP server with incomplete secrets and an
// unplugged drive) and the plan editor and plan page over it, in one of the situations they can
// be in, for view tests and screenshots. Actions are left empty.
class PlanScreensGallery
{
public:
    enum class EditorScene {
        newPlan,      // a new plan, nothing typed yet
        sources,      // an existing plan with several sources and a typed path
        removedSource, // a source removed from it: what becomes of it in the plan's snapshots
        destinations, // two destinations chosen, one location without its secrets
        exclusions,   // the rules and the tester naming the rule that leaves the path out
        refusedRule,  // the rules with one restic refuses: named, and Save off
        refusedRuleElsewhere, // the same rule seen from the sources: the footer and the tab's mark
        nestedRepository, // a location whose repository lies in a source: the warning below the tab
        policy,       // the schedule and policy tab
        deleteAlert,  // the delete confirmation over the editor
    };
    enum class PageScene {
        idle,         // a plan that ran, its destinations in every status, the log expanded
        running,      // its backup running: the progress card with its rows
        stalled,      // the same, the destination being written silent for 3 minutes
        waitsForCheck, // a due plan held back by the integrity check of its NAS
        notices,      // a deferral, a full-disk-access notice, skipped files and every guard on
        lockError,    // a locked repository with Unlock & Retry
        emptyPlan,    // no sources, no destinations, an empty log
        credentialsError, // a run that ended on a location without its secrets
    };

    explicit PlanScreensGallery(AppLanguage language);

    void showEditor(EditorScene scene);
    // A new local location whose repository folder lies inside the plan's first source.
    void addLocationInsideASource();
    void showPage(PageScene scene);

    // The window texts that show the editor (in its sheet over a window) and the page, and their
    // initial properties.
    static const char *editorWindowQml();
    static const char *pageWindowQml();
    QVariantMap editorProperties();
    QVariantMap pageProperties();

    RepositoryProfile nas;
    RepositoryProfile cloud;
    RepositoryProfile server;
    RepositoryProfile drive;
    BackupPlan plan;
    QHash<QUuid, LocationConnectionStatus> statuses;
    PlanEditorSheetState editor;
    PlanDetailViewState page;

private:
    PlanDetailViewState::Inputs pageInputs() const;
    // The log lines of the plan's runs and the error of its location without secrets, written by
    // the view model itself in the gallery's language.
    void writeActivity();

    AppLanguage m_language;
    QList<ActivityLogEntry> m_activityLog;
    std::optional<QString> m_credentialsErrorMessage;
    // The warning of a run that skipped unreadable files, as the view model words it.
    QString m_skippedFilesWarning;
};

} // namespace halvet::test
