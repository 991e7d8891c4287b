#include "OnboardingFinishFlow.h"

#include "Coordinator/CoordinatorError.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SettingsModel.h"

namespace halvet {

bool OnboardingFinishFlow::Inputs::describesSameLocation(const Inputs &other) const
{
    return importMode == other.importMode && backend == other.backend && secrets == other.secrets;
}

QStringList OnboardingFinishFlow::planSources(const QStringList &ticked)
{
    return ticked.isEmpty() ? QStringList{QStringLiteral("~/Documents")} : ticked;
}

BackupPlan OnboardingFinishFlow::firstPlan(const Inputs &inputs, const QUuid &planID, const QUuid &locationID,
                                           AppLanguage language, const QDateTime &now)
{
    BackupPlan plan;
    plan.id = planID;
    plan.name = inputs.planName.trimmed().isEmpty()
        ? localized(language, QStringLiteral("我的主力备份计划"), QStringLiteral("Primary Computer Backup"))
        : inputs.planName;
    plan.destinationIDs = {locationID};
    plan.isEnabled = true;
    plan.sourcePaths = planSources(inputs.sourcePaths);
    plan.useDeveloperExcludes = inputs.devExcludes;
    plan.excludeCloudFiles = inputs.cloudExcludes;
    plan.excludeCaches = true;
    plan.maxFileSizeGB = 5;
    plan.tags = {QStringLiteral("halvet")};
    plan.schedule = inputs.schedule;
    plan.wakeCatchUp = true;
    plan.guards = PlanSystemGuards{};
    plan.guards.preventSleepDuringBackup = true;
    plan.guards.pauseOnPersonalHotspot = true;
    plan.guards.pauseOnLowBattery20 = true;
    plan.retentionPreset = RetentionPreset::keepAll;
    plan.createdAt = now;
    plan.lastRunAt = std::nullopt;
    return plan;
}

AsyncTask<std::optional<RepositoryProfile>>
OnboardingFinishFlow::prepareLocation(Parts parts, Inputs inputs, std::shared_ptr<Progress> progress)
{
    // The parts end together with the view model: one stands for them all.
    const QPointer<LocationOperations> alive(&parts.locations);
    // A location an earlier run recorded for these inputs is not made again.
    if (progress->location && !(progress->locationInputs && progress->locationInputs->describesSameLocation(inputs))) {
        progress->location.reset();
        progress->locationInputs.reset();
    }

    // The add-location sheet's operations: each reloads the workspace (clearing what it kept of
    // records that are gone), refreshes and logs by itself, and reports its own failure.
    if (!progress->location) {
        std::optional<RepositoryProfile> added;
        if (inputs.importMode) {
            const auto imported = co_await parts.locations.importStorageLocation(
                inputs.locationName, inputs.backend, inputs.secrets, inputs.autoBackupOnMount);
            // The wizard makes a location of its own: one already listed stops it, said as a
            // failure of the wizard's step.
            if (imported && imported->wasListed)
                parts.activity.reportError(std::make_exception_ptr(
                    CoordinatorError::locationAlreadyExists(imported->location.id, imported->location.name)));
            else if (imported)
                added = imported->location;
        } else {
            added = co_await parts.locations.createStorageLocation(
                inputs.locationName, inputs.backend, inputs.secrets, inputs.autoBackupOnMount, false);
        }
        if (!added || !alive)
            co_return std::nullopt;
        progress->location = added;
        progress->locationInputs = inputs;
    }

    std::exception_ptr failure;
    try {
        // The location takes the name and the switch the wizard holds now, also when only they
        // changed since an earlier run recorded it (or the switch could not be turned on).
        RepositoryProfile location = *progress->location;
        if (location.name != inputs.locationName || location.autoBackupOnMount != inputs.autoBackupOnMount) {
            const std::optional<RepositorySecrets> keepSecrets;
            co_await parts.locations.updateRepository(location.id, inputs.locationName, location.backend, keepSecrets,
                                                      inputs.autoBackupOnMount, location.autoCheckEnabled);
            location.name = inputs.locationName;
            location.autoBackupOnMount = inputs.autoBackupOnMount;
            progress->location = location;
            progress->locationInputs = inputs;
        }
        co_return progress->location;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        parts.activity.reportError(failure);
    co_return std::nullopt;
}

AsyncTask<bool> OnboardingFinishFlow::run(Parts parts, Inputs inputs, std::shared_ptr<Progress> progress)
{
    // The parts end together with the view model: one stands for them all.
    const QPointer<LocationOperations> alive(&parts.locations);
    parts.activity.dismissError();

    const std::optional<RepositoryProfile> location = co_await prepareLocation(parts, inputs, progress);
    if (!location || !alive)
        co_return false;

    std::exception_ptr failure;
    try {
        const BackupPlan plan = firstPlan(inputs, progress->planID, location->id, parts.settings.appLanguage(),
                                          QDateTime::currentDateTimeUtc());
        co_await parts.plans.saveBackupPlan(plan);
        co_await parts.plans.completeOnboarding(plan.id);
        parts.backups.startBackup(plan.id, true);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        parts.activity.reportError(failure);
    co_return false;
}

} // namespace halvet
