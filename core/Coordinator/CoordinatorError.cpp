/*
 * Builds the coordinator's errors and words them in English. Each named factory fills only the
 * payload slots its kind needs (an id, a text, a list of texts) and leaves the others empty. The
 * private constructor then renders description() once into UTF-8 bytes, which what() hands out.
 * description() picks the sentence by kind and reads the same slots back, so a factory and its
 * case there have to agree on which slot holds what.
 */
#include "CoordinatorError.h"


namespace halvet {

namespace {
// "Storage location not found (" + this + ")." : upper-case hex with hyphens, no braces.
QString identifierText(const QUuid &identifier)
{
    return identifier.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

// Not explicit on purpose of use: the factories return braced lists, which would not compile with
// an explicit constructor.
CoordinatorError::CoordinatorError(Kind kind, QUuid id, QString text, QStringList texts)
    : m_kind(kind)
    , m_id(id)
    , m_text(std::move(text))
    , m_texts(std::move(texts))
{
    // Rendered here, once the payload members are set, because what() is noexcept and returns a
    // raw pointer: the bytes must already exist and live as long as the error does.
    m_what = description().toUtf8();
}

CoordinatorError CoordinatorError::repositoryNotFound(const QUuid &repositoryID)
{
    return {Kind::repositoryNotFound, repositoryID, {}, {}};
}

CoordinatorError CoordinatorError::planNotFound(const QUuid &planID)
{
    return {Kind::planNotFound, planID, {}, {}};
}

CoordinatorError CoordinatorError::emptySourcePaths()
{
    return {Kind::emptySourcePaths, {}, {}, {}};
}

CoordinatorError CoordinatorError::emptyDestinationIDs()
{
    return {Kind::emptyDestinationIDs, {}, {}, {}};
}

CoordinatorError CoordinatorError::repositoryIsSoleDestination(const QStringList &planNames)
{
    return {Kind::repositoryIsSoleDestination, {}, {}, planNames};
}

CoordinatorError CoordinatorError::credentialsIncomplete(const QUuid &repositoryID, const QString &repositoryName)
{
    return {Kind::credentialsIncomplete, repositoryID, repositoryName, {}};
}

CoordinatorError CoordinatorError::noAvailableDestinations(const QString &planName)
{
    return {Kind::noAvailableDestinations, {}, planName, {}};
}

CoordinatorError CoordinatorError::multipleDestinationFailures(const QStringList &messages)
{
    // The messages stay separate in the list and are joined only in description(), so messages()
    // can still give them one by one.
    return {Kind::multipleDestinationFailures, {}, {}, messages};
}

CoordinatorError CoordinatorError::operationInProgress(const QString &message)
{
    // The caller supplies the whole sentence; description() returns it unchanged.
    return {Kind::operationInProgress, {}, message, {}};
}

CoordinatorError CoordinatorError::keyWithSurroundingWhitespace()
{
    return {Kind::keyWithSurroundingWhitespace, {}, {}, {}};
}

CoordinatorError CoordinatorError::emptyLocationPath()
{
    return {Kind::emptyLocationPath, {}, {}, {}};
}

CoordinatorError CoordinatorError::destinationInsideRepository(const QString &path)
{
    return {Kind::destinationInsideRepository, {}, path, {}};
}

CoordinatorError CoordinatorError::refusedExcludeRules(const QList<RefusedRule> &rules)
{
    // The bare rule texts fill the slot that rules() returns, while description() reads the full
    // RefusedRule entries.
    QStringList texts;
    for (const RefusedRule &rule : rules)
        texts.append(rule.rule);
    CoordinatorError error(Kind::refusedExcludeRules, {}, {}, texts);
    error.m_refused = rules;
    // The constructor ran while m_refused was still empty, so the text it rendered was empty too.
    // Without this second rendering what() would return an empty string although description()
    // lists the rules.
    error.m_what = error.description().toUtf8();
    return error;
}

CoordinatorError CoordinatorError::driveDisconnected(const QUuid &repositoryID, const QString &repositoryName)
{
    // BackupFailureKinds sorts this error by its kind alone, as cutOff, and driveFull as diskFull,
    // so rewording their texts does not change how a failed backup is classed.
    return {Kind::driveDisconnected, repositoryID, repositoryName, {}};
}

CoordinatorError CoordinatorError::driveFull(const QUuid &repositoryID, const QString &repositoryName)
{
    return {Kind::driveFull, repositoryID, repositoryName, {}};
}

CoordinatorError CoordinatorError::locationAlreadyExists(const QUuid &repositoryID, const QString &repositoryName)
{
    return {Kind::locationAlreadyExists, repositoryID, repositoryName, {}};
}

QString CoordinatorError::description() const
{
    // There is no default case, so a compiler that checks enum switches can point out a new kind
    // that has no text yet.
    switch (m_kind) {
    case Kind::repositoryNotFound:
        return QStringLiteral("Storage location not found (%1).").arg(identifierText(m_id));
    case Kind::planNotFound:
        return QStringLiteral("Backup plan not found (%1).").arg(identifierText(m_id));
    case Kind::emptySourcePaths:
        return QStringLiteral("Please select at least one source folder or file to back up.");
    case Kind::emptyDestinationIDs:
        return QStringLiteral("Please select at least one destination Storage Location for this plan.");
    case Kind::repositoryIsSoleDestination:
        // The plan names "Home" and "Photos" end the sentence as "sole destination for: Home,
        // Photos."
        return QStringLiteral("Cannot remove this Storage Location while it is the sole destination for: ")
            + m_texts.join(QStringLiteral(", ")) + QLatin1Char('.');
    case Kind::credentialsIncomplete:
        return QStringLiteral("Repository '") + m_text
            + QStringLiteral("' is missing required credentials in keyring. Please complete its credentials first.");
    case Kind::noAvailableDestinations:
        return QStringLiteral("No destination disk or storage location was available for '") + m_text
            + QStringLiteral("'.");
    case Kind::multipleDestinationFailures:
        // One message per line; an empty list gives an empty text.
        return m_texts.join(QLatin1Char('\n'));
    case Kind::operationInProgress:
        return m_text;
    case Kind::keyWithSurroundingWhitespace:
        return QStringLiteral("The Master Key must not begin or end with a space or a line break: restic leaves them "
                              "out and would use a different key.");
    case Kind::emptyLocationPath:
        return QStringLiteral("Please choose a folder for this Storage Location.");
    case Kind::destinationInsideRepository:
        return QStringLiteral("Cannot write to '") + m_text
            + QStringLiteral("': it is inside this Storage Location's repository. Please choose a place outside it.");
    case Kind::refusedExcludeRules: {
        QStringList lines;
        // One line per refused rule, in the order the caller gave them, always in English.
        for (const RefusedRule &rule : m_refused)
            lines.append(rule.description(AppLanguage::en));
        return lines.join(QLatin1Char('\n'));
    }
    case Kind::locationAlreadyExists:
        return QStringLiteral("Storage location '") + m_text + QStringLiteral("' already connects to this repository.");
    case Kind::driveDisconnected:
        return QStringLiteral("The drive '") + m_text
            + QStringLiteral("' was disconnected during the backup; nothing was saved to it");
    case Kind::driveFull:
        return QStringLiteral("The drive '") + m_text + QStringLiteral("' is full: nothing more could be saved to it");
    }
    // Reached only by a value that matches no case above; the text is then empty.
    return {};
}

bool CoordinatorError::operator==(const CoordinatorError &other) const
{
    // m_what is left out because it is derived from the members compared here. m_refused counts as
    // well as m_texts, so errors with the same rule texts still differ when their RefusedRule
    // entries differ.
    return m_kind == other.m_kind && m_id == other.m_id && m_text == other.m_text && m_texts == other.m_texts
        && m_refused == other.m_refused;
}

} // namespace halvet
