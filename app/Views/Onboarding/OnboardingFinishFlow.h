#pragma once

#include "ViewModels/AsyncTask.h"

#include "Localization/AppLanguage.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PlanSchedule.h"
#include "Persistence/RepositoryProfile.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class LocationOperations;
class PlanOperations;
class SettingsModel;

// The first-run wizard's last button: creates (or imports) the storage location with the
// add-location sheet's operation, saves the first plan for it, marks onboarding as completed,
// shows the plan in the workspace and starts its first backup, all through the view model's
// operations. A step that fails is reported and ends the run; nothing done before is undone.
//
// A run after a failure resumes: the location recorded by an earlier run at the same address with
// the same key is used again instead of being created (or imported) a second time (a changed name
// or switch is written to it), and the plan keeps the identifier of an earlier save, so a retry
// replaces it instead of adding a second plan.
class OnboardingFinishFlow
{
public:
    // Everything a run needs, read from the wizard when the button is pressed.
    struct Inputs
    {
        bool importMode = false;
        QString locationName;
        RepositoryBackend backend;
        RepositorySecrets secrets;
        bool autoBackupOnMount = false;
        QString planName;
        PlanSchedule schedule = PlanSchedule::daily22;
        bool devExcludes = true;
        bool cloudExcludes = true;
        // The ticked sources in the order the list shows them.
        QStringList sourcePaths;

        // Whether a location recorded for `other` is the one these inputs describe: the same
        // mode, address and secrets (the name and the switch may differ).
        bool describesSameLocation(const Inputs &other) const;
    };

    // What earlier runs of one wizard have recorded.
    struct Progress
    {
        std::optional<RepositoryProfile> location;
        // The inputs the location was recorded with.
        std::optional<Inputs> locationInputs;
        // The identifier every plan of this wizard is saved under.
        QUuid planID = QUuid::createUuid();
    };

    // The first plan's sources: the ticked ones, or "~/Documents" when none is.
    static QStringList planSources(const QStringList &ticked);

    // The first plan, backing the sources up to `locationID`. A blank plan name gives the
    // default name in `language`; no sources give "~/Documents".
    static BackupPlan firstPlan(const Inputs &inputs, const QUuid &planID, const QUuid &locationID,
                                AppLanguage language, const QDateTime &now);

    // What a run records and starts through, where its failures go, and the language of the
    // plan's default name.
    struct Parts
    {
        ActivityFeed &activity;
        LocationOperations &locations;
        PlanOperations &plans;
        BackupRunsModel &backups;
        const SettingsModel &settings;
    };

    // One run; whether it reached the end (the backup start itself may still refuse).
    static AsyncTask<bool> run(Parts parts, Inputs inputs, std::shared_ptr<Progress> progress);

private:
    // The location of this run: recorded earlier for the same inputs, or created (or imported)
    // now; none after a reported failure.
    static AsyncTask<std::optional<RepositoryProfile>> prepareLocation(Parts parts, Inputs inputs,
                                                                       std::shared_ptr<Progress> progress);
};

} // namespace halvet
