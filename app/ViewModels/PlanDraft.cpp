#include "PlanDraft.h"

#include "Persistence/WorkspaceValueCodec.h"

namespace halvet {

PlanDraft::PlanDraft(const std::optional<BackupPlan> &from, const std::optional<QUuid> &defaultDestinationID,
                     const QString &defaultName)
    : id(QUuid::createUuid())
    , activeTab(PlanEditorTab::sources)
{
    if (defaultDestinationID)
        destinationIDs = {*defaultDestinationID};
    if (!from) {
        name = defaultName;
        customGlobsText = QStringLiteral("*.tmp\n.DS_Store");
        return;
    }

    const BackupPlan &plan = *from;
    existingPlanID = plan.id;
    name = plan.name;
    isEnabled = plan.isEnabled;
    sources = plan.sourcePaths;
    if (!plan.destinationIDs.isEmpty())
        destinationIDs = plan.destinationIDs;
    schedule = plan.schedule;
    wakeCatchUp = plan.wakeCatchUp;
    preventSleep = plan.guards.preventSleepDuringBackup;
    pauseOnHotspot = plan.guards.pauseOnPersonalHotspot;
    pauseOnBattery20 = plan.guards.pauseOnLowBattery20;
    devCaches = plan.useDeveloperExcludes;
    cloudFiles = plan.excludeCloudFiles;
    maxFileSizeGB = plan.maxFileSizeGB;
    customGlobsText = plan.customExcludes.join(QLatin1Char('\n'));
    retentionPreset = plan.retentionPreset;
}

QString PlanDraft::idText() const
{
    return WorkspaceValueCodec::uuidText(id);
}

} // namespace halvet
