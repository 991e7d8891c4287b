/*
 * Fills the plan editor's form from a stored plan or from defaults, and turns its free-text parts
 * back into clean lists. The constructor copies the plan's fields in. `cleanedSources()` and
 * `customExcludes()` are the way out, and both end in `trimmedNonEmpty()`, so blank and padded
 * entries are tolerated while the user types.
 */
#include "PlanDraft.h"

#include "Persistence/WorkspaceValueCodec.h"

#include <QRegularExpression>

namespace halvet {

PlanDraft::PlanDraft(const std::optional<BackupPlan> &from, const std::optional<QUuid> &defaultDestinationID,
                     const QString &defaultName)
    : id(QUuid::createUuid())
    , activeTab(PlanEditorTab::sources)
{
    if (defaultDestinationID)
        destinationIDs = {*defaultDestinationID};
    if (!from) {
        // Fields not set here keep the initial values from the header.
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
    // The reverse of `customExcludes()`: one pattern a line.
    customGlobsText = plan.customExcludes.join(QLatin1Char('\n'));
    retentionPreset = plan.retentionPreset;
}

namespace {

QStringList trimmedNonEmpty(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

} // namespace

QStringList PlanDraft::cleanedSources() const
{
    return trimmedNonEmpty(sources);
}

const QRegularExpression &PlanDraft::ruleLineBreaks()
{
    // CR LF is tried first, so the pair counts as one break rather than two.
    static const QRegularExpression lineBreaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    return lineBreaks;
}

QStringList PlanDraft::customExcludes() const
{
    // For example, " *.tmp \r\n\r\n.DS_Store" gives "*.tmp" and ".DS_Store".
    return trimmedNonEmpty(customGlobsText.split(ruleLineBreaks(), Qt::SkipEmptyParts));
}

QString PlanDraft::idText() const
{
    return WorkspaceValueCodec::uuidText(id);
}

} // namespace halvet
