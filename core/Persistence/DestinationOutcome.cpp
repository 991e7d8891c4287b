/*
 * Stores the outcome of a plan's last backup as a JSON object and reads it back. The kind decides
 * which other fields count: a cause is written and read only for a failure. Older objects without
 * a cause have it worked out from their message.
 */
#include "DestinationOutcome.h"

#include "WorkspaceJsonReader.h"
#include "WorkspaceValueCodec.h"

namespace halvet {

namespace {

// These names are the stored form, and kindNamed searches through them; renaming one would make
// outcomes already saved under it unreadable.
QString kindName(DestinationOutcome::Kind kind)
{
    switch (kind) {
    case DestinationOutcome::Kind::running:
        return QStringLiteral("running");
    case DestinationOutcome::Kind::failed:
        return QStringLiteral("failed");
    case DestinationOutcome::Kind::succeeded:
        return QStringLiteral("succeeded");
    }
    return {};
}

std::optional<DestinationOutcome::Kind> kindNamed(const QString &name)
{
    // A new kind must be added to this list as well as to the switch above, or its saved name is
    // not recognised.
    for (const DestinationOutcome::Kind kind :
         {DestinationOutcome::Kind::running, DestinationOutcome::Kind::failed, DestinationOutcome::Kind::succeeded}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace

// Besides being shown, this text is compared in fromJson to recognise a cut-off backup that has no
// stored cause. Changing the wording would make such older entries read as `other`.
QString DestinationOutcome::cutOffMessage()
{
    return QStringLiteral("The last backup here was cut off: Halvet stopped before it ended, so the newest files "
                          "may be in no snapshot yet.");
}

DestinationOutcome DestinationOutcome::fromJson(const WorkspaceJsonReader &reader)
{
    DestinationOutcome outcome;
    reader.requiredString(QStringLiteral("kind")); // a missing or non-text kind is an error
    // The dereference depends on the check above having already refused a missing kind.
    outcome.kind = *reader.optionalEnum(QStringLiteral("kind"), &kindNamed, "outcome");
    outcome.planID = reader.requiredUuid(QStringLiteral("planID"));
    outcome.at = reader.optionalInstant(QStringLiteral("at")).value_or(reader.now());
    outcome.message = reader.optionalString(QStringLiteral("message")).value_or(QString());
    if (outcome.kind == Kind::failed) {
        // Files from before the cause was kept name none: a cut-off backup is told by its text.
        // A cause this Halvet does not know reads as any other failure.
        const std::optional<QString> failure = reader.optionalString(QStringLiteral("failure"));
        if (failure)
            outcome.failure = backupFailureKindNamed(*failure).value_or(BackupFailureKind::other);
        else
            outcome.failure = outcome.message == cutOffMessage() ? BackupFailureKind::cutOff : BackupFailureKind::other;
    }
    return outcome;
}

QJsonObject DestinationOutcome::toJson(const QString &path) const
{
    QJsonObject object{
        {QStringLiteral("kind"), kindName(kind)},
        {QStringLiteral("planID"), WorkspaceValueCodec::uuidText(planID)},
        {QStringLiteral("at"), WorkspaceValueCodec::encodeInstant(at, path + QStringLiteral(".at"))},
    };
    // An empty message is left out, and fromJson turns the missing key back into an empty text.
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    if (kind == Kind::failed)
        object.insert(QStringLiteral("failure"), backupFailureKindName(failure));
    return object;
}

} // namespace halvet
