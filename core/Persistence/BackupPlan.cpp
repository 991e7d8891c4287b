/*
 * Converts a backup plan to its stored JSON object and back, and into the engine's options for one
 * run. The destination list alone decides where a plan goes: the repository ID is no field of its
 * own but a view of the list's first entry, and it is also written as a JSON key taken from that
 * entry. Reading insists on an id and a name, while an absent optional key takes a default.
 */
#include "BackupPlan.h"

#include "Engine/DefaultFileFilter.h"
#include "WorkspaceJsonReader.h"
#include "WorkspaceValueCodec.h"

#include <QJsonArray>
#include <algorithm>
#include <utility>

namespace halvet {

BackupPlan::BackupPlan(QUuid id, QString name, QUuid repositoryID, std::optional<QList<QUuid>> destinationIDs,
                       QList<QUuid> pausedDestinationIDs, bool isEnabled, QStringList sourcePaths,
                       bool useDeveloperExcludes, bool excludeCloudFiles, bool excludeCaches, qint64 maxFileSizeGB,
                       QStringList customExcludes, QStringList tags, PlanSchedule schedule, bool wakeCatchUp,
                       PlanSystemGuards guards, RetentionPreset retentionPreset, QDateTime createdAt,
                       std::optional<QDateTime> lastRunAt)
    : id(id)
    , name(std::move(name))
    , pausedDestinationIDs(std::move(pausedDestinationIDs))
    , isEnabled(isEnabled)
    , sourcePaths(std::move(sourcePaths))
    , useDeveloperExcludes(useDeveloperExcludes)
    , excludeCloudFiles(excludeCloudFiles)
    , excludeCaches(excludeCaches)
    , maxFileSizeGB(std::max<qint64>(maxFileSizeGB, 0))
    , customExcludes(std::move(customExcludes))
    , tags(std::move(tags))
    , schedule(schedule)
    , wakeCatchUp(wakeCatchUp)
    , guards(guards)
    , retentionPreset(retentionPreset)
    , createdAt(std::move(createdAt))
    , lastRunAt(std::move(lastRunAt))
{
    // A given list wins even when it is empty: the plan then has no destination, whatever
    // repositoryID says. Only nullopt lets repositoryID fill the list.
    if (destinationIDs)
        this->destinationIDs = std::move(*destinationIDs);
    else if (!repositoryID.isNull())
        this->destinationIDs = {repositoryID};
}

QUuid BackupPlan::repositoryID() const
{
    return destinationIDs.isEmpty() ? QUuid() : destinationIDs.first();
}

// Only the first entry changes: with destinations A and B, setting C gives C and B. The paused
// list is left as it is, so an ID replaced here can remain in it.
void BackupPlan::setRepositoryID(const QUuid &repositoryID)
{
    if (destinationIDs.isEmpty())
        destinationIDs = {repositoryID};
    else
        destinationIDs.first() = repositoryID;
}

// Neither isEnabled nor the paused destinations are looked at here; the result describes what a
// run reads and skips, not whether or where it runs.
BackupOptions BackupPlan::toBackupOptions(int progressFPS, const QStringList &sources,
                                          const SourceWalkNames::RealPath &realPath) const
{
    // The constructor raises negative limits to 0 but fromJson keeps them, so both must end as "no
    // limit" here: 5 gives a limit of 5, while 0 and -3 give nullopt.
    const std::optional<qint64> sizeLimit = maxFileSizeGB > 0 ? std::optional<qint64>(maxFileSizeGB) : std::nullopt;
    return BackupOptions(tags, DefaultFileFilter(useDeveloperExcludes, customExcludes).excludePatternsFor(sources, realPath),
                         excludeCloudFiles, excludeCaches, /*oneFileSystem=*/false, sizeLimit, progressFPS,
                         QStringLiteral("1m"));
}

BackupPlan BackupPlan::fromJson(const WorkspaceJsonReader &reader)
{
    BackupPlan plan;
    plan.id = reader.requiredUuid(QStringLiteral("id"));
    plan.name = reader.requiredString(QStringLiteral("name"));

    // Files from before plans had several destinations hold only "repositoryID".
    const QList<QUuid> destinations = reader.optionalUuidList(QStringLiteral("destinationIDs")).value_or(QList<QUuid>());
    // An empty list is treated like a missing one and gives way to the single key, unlike in the
    // constructor. A plan saved without destinations still reads back without them, because toJson
    // then leaves the single key out.
    if (!destinations.isEmpty()) {
        plan.destinationIDs = destinations;
    } else if (const std::optional<QUuid> single = reader.optionalUuid(QStringLiteral("repositoryID"))) {
        plan.destinationIDs = {*single};
    }

    // The fallbacks from here on repeat the defaults of the struct's members. Change both
    // together, or a plan read from a file lacking a key will differ from a newly made one.
    plan.pausedDestinationIDs = reader.optionalUuidList(QStringLiteral("pausedDestinationIDs")).value_or(QList<QUuid>());
    plan.isEnabled = reader.optionalBool(QStringLiteral("isEnabled")).value_or(true);
    plan.sourcePaths = reader.optionalStringList(QStringLiteral("sourcePaths")).value_or(QStringList());
    plan.useDeveloperExcludes = reader.optionalBool(QStringLiteral("useDeveloperExcludes")).value_or(true);
    plan.excludeCloudFiles = reader.optionalBool(QStringLiteral("excludeCloudFiles")).value_or(true);
    plan.excludeCaches = reader.optionalBool(QStringLiteral("excludeCaches")).value_or(true);
    // Kept as written, negative values included.
    plan.maxFileSizeGB = reader.optionalInteger(QStringLiteral("maxFileSizeGB")).value_or(5);
    plan.customExcludes = reader.optionalStringList(QStringLiteral("customExcludes")).value_or(QStringList());
    plan.tags = reader.optionalStringList(QStringLiteral("tags")).value_or(QStringList{QStringLiteral("halvet")});

    plan.schedule = reader.optionalEnum(QStringLiteral("schedule"), &planScheduleFromRaw, "schedule").value_or(PlanSchedule::daily22);
    plan.wakeCatchUp = reader.optionalBool(QStringLiteral("wakeCatchUp")).value_or(true);
    // Without this key the guards keep the defaults they were constructed with. The child reader
    // is given the nested key path, so it knows its place in the document.
    if (const std::optional<QJsonObject> guards = reader.optionalObject(QStringLiteral("guards")))
        plan.guards = PlanSystemGuards::fromJson(reader.child(*guards, reader.keyPath(QStringLiteral("guards"))));

    plan.retentionPreset = reader.optionalEnum(QStringLiteral("retentionPreset"), &retentionPresetFromRaw, "retention preset")
                               .value_or(RetentionPreset::keepAll);

    // A missing creation time becomes the reader's current time, whereas a missing last run stays
    // nullopt and is not given an invented time.
    plan.createdAt = reader.optionalInstant(QStringLiteral("createdAt")).value_or(reader.now());
    plan.lastRunAt = reader.optionalInstant(QStringLiteral("lastRunAt"));
    return plan;
}

QJsonObject BackupPlan::toJson(const QString &path) const
{
    // Builds the name of a field for errors: a path of "plan" and the key "createdAt" give
    // "plan.createdAt".
    const auto keyPath = [&path](const char *key) { return path + QLatin1Char('.') + QLatin1String(key); };
    // The keys must match those in fromJson letter for letter; a renamed optional key would
    // silently read back as its default.
    QJsonObject object{
        {QStringLiteral("id"), WorkspaceValueCodec::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("destinationIDs"), WorkspaceValueCodec::uuidArray(destinationIDs)},
        {QStringLiteral("pausedDestinationIDs"), WorkspaceValueCodec::uuidArray(pausedDestinationIDs)},
        {QStringLiteral("isEnabled"), isEnabled},
        {QStringLiteral("sourcePaths"), QJsonArray::fromStringList(sourcePaths)},
        {QStringLiteral("useDeveloperExcludes"), useDeveloperExcludes},
        {QStringLiteral("excludeCloudFiles"), excludeCloudFiles},
        {QStringLiteral("excludeCaches"), excludeCaches},
        {QStringLiteral("maxFileSizeGB"), maxFileSizeGB},
        {QStringLiteral("customExcludes"), QJsonArray::fromStringList(customExcludes)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("schedule"), rawValue(schedule)},
        {QStringLiteral("wakeCatchUp"), wakeCatchUp},
        {QStringLiteral("guards"), guards.toJson()},
        {QStringLiteral("retentionPreset"), rawValue(retentionPreset)},
        {QStringLiteral("createdAt"), WorkspaceValueCodec::encodeInstant(createdAt, keyPath("createdAt"))},
    };
    // The single-destination key keeps older versions of the application reading the file.
    if (!destinationIDs.isEmpty())
        object.insert(QStringLiteral("repositoryID"), WorkspaceValueCodec::uuidText(destinationIDs.first()));
    // A plan without a last run gets no key at all, which fromJson reads back as nullopt.
    if (lastRunAt)
        object.insert(QStringLiteral("lastRunAt"), WorkspaceValueCodec::encodeInstant(*lastRunAt, keyPath("lastRunAt")));
    return object;
}

} // namespace halvet
