/*
 * Converts the workspace document between bytes, JSON and the in-memory lists of locations and
 * plans. Reading parses the bytes, then fromJson builds the elements in order and throws at the
 * first bad one; writing goes back through toJson. Both directions filter the outcomes of each
 * location against the plan list, so outcomes can only be judged once the plans are in place.
 */
#include "PersistedWorkspaceState.h"

#include "WorkspaceFormatError.h"
#include "WorkspaceJsonReader.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonParseError>
#include <limits>

namespace halvet {

PersistedWorkspaceState PersistedWorkspaceState::fromJson(const QJsonObject &object, const QDateTime &now)
{
    const WorkspaceJsonReader reader(object, QString(), now);
    PersistedWorkspaceState state;

    // A document without the key counts as version 1. The number is held in 64 bits and checked
    // before narrowing, so 2147483648 throws instead of turning into some other int.
    const qint64 version = reader.optionalInteger(QStringLiteral("schemaVersion")).value_or(1);
    if (version < std::numeric_limits<int>::min() || version > std::numeric_limits<int>::max())
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, QStringLiteral("schemaVersion"),
                                   QStringLiteral("%1 is out of range").arg(version));
    state.schemaVersion = static_cast<int>(version);

    for (const WorkspaceJsonReader &location : reader.objectElements(QStringLiteral("repositories")))
        state.repositories.append(RepositoryProfile::fromJson(location));
    for (const WorkspaceJsonReader &plan : reader.objectElements(QStringLiteral("plans")))
        state.plans.append(BackupPlan::fromJson(plan));
    // Must come after both lists are read: while plans is still empty, every outcome would look
    // like that of a gone plan and be erased.
    state.dropOutcomesOfGonePlans();

    // Without the key, a document that already lists a location counts as onboarded and one with
    // no locations does not.
    state.onboardingCompleted =
        reader.optionalBool(QStringLiteral("onboardingCompleted")).value_or(!state.repositories.isEmpty());
    return state;
}

void PersistedWorkspaceState::dropOutcomesOfGonePlans()
{
    for (RepositoryProfile &location : repositories)
        location.lastOutcomeByPlan = outcomesOfPlansAt(location);
}

QHash<QUuid, DestinationOutcome> PersistedWorkspaceState::outcomesOfPlansAt(const RepositoryProfile &location) const
{
    QHash<QUuid, DestinationOutcome> kept = location.lastOutcomeByPlan;
    {
        // The loop header does not advance the iterator, because erase already returns the next
        // entry; stepping again would skip one.
        for (auto entry = kept.begin(); entry != kept.end();) {
            const auto plan = std::find_if(plans.cbegin(), plans.cend(),
                                           [&entry](const BackupPlan &candidate) { return candidate.id == entry.key(); });
            // A plan with destination A and paused destination B keeps its outcome at A and at B,
            // but loses one stored at C.
            const bool backsUpHere = plan != plans.cend()
                && (plan->destinationIDs.contains(location.id) || plan->pausedDestinationIDs.contains(location.id));
            entry = backsUpHere ? std::next(entry) : kept.erase(entry);
        }
    }
    return kept;
}

PersistedWorkspaceState PersistedWorkspaceState::fromJsonData(const QByteArray &data, const QDateTime &now)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::notJSON, QString(),
                                   QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    // A top-level array is valid JSON and passes the parse check, so it is reported here as a
    // wrong type.
    if (!document.isObject())
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::wrongType, QString(), QStringLiteral("expected an object"));
    return fromJson(document.object(), now);
}

QJsonObject PersistedWorkspaceState::toJson() const
{
    QJsonArray repositoryArray;
    for (qsizetype index = 0; index < repositories.size(); ++index) {
        // Filters a copy, so writing leaves the outcomes held in memory untouched.
        RepositoryProfile location = repositories[index];
        location.lastOutcomeByPlan = outcomesOfPlansAt(location);
        repositoryArray.append(location.toJson(QStringLiteral("repositories[%1]").arg(index)));
    }
    QJsonArray planArray;
    for (qsizetype index = 0; index < plans.size(); ++index)
        planArray.append(plans[index].toJson(QStringLiteral("plans[%1]").arg(index)));

    return {
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("repositories"), repositoryArray},
        {QStringLiteral("plans"), planArray},
        {QStringLiteral("onboardingCompleted"), onboardingCompleted},
    };
}

QByteArray PersistedWorkspaceState::toJsonData() const
{
    // QJsonObject keeps its keys sorted, so the output lists them in ascending order.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

} // namespace halvet
