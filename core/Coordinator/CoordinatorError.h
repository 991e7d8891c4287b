#pragma once

#include "Engine/RefusedRule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <exception>

namespace halvet {

// The coordinator's own failures. description() is the English text the screens and the logs
// show; two errors are equal when they are the same kind with equal payloads.
class CoordinatorError : public std::exception
{
public:
    enum class Kind {
        repositoryNotFound,          // repositoryID
        planNotFound,                // planID
        emptySourcePaths,
        emptyDestinationIDs,
        repositoryIsSoleDestination, // planNames
        credentialsIncomplete,       // repositoryID, repositoryName
        noAvailableDestinations,     // planName
        multipleDestinationFailures, // messages
        operationInProgress,         // message
        keyWithSurroundingWhitespace,
        emptyLocationPath,
        destinationInsideRepository, // path
        refusedExcludeRules,         // rules
        locationAlreadyExists,       // repositoryID, repositoryName
        driveDisconnected,           // repositoryID, repositoryName
        driveFull,                   // repositoryID, repositoryName
    };

    static CoordinatorError repositoryNotFound(const QUuid &repositoryID);
    static CoordinatorError planNotFound(const QUuid &planID);
    static CoordinatorError emptySourcePaths();
    static CoordinatorError emptyDestinationIDs();
    static CoordinatorError repositoryIsSoleDestination(const QStringList &planNames);
    static CoordinatorError credentialsIncomplete(const QUuid &repositoryID, const QString &repositoryName);
    static CoordinatorError noAvailableDestinations(const QString &planName);
    static CoordinatorError multipleDestinationFailures(const QStringList &messages);
    static CoordinatorError operationInProgress(const QString &message);
    // restic leaves out white space around a key, so such a key is not the one the repository
    // would use.
    static CoordinatorError keyWithSurroundingWhitespace();
    static CoordinatorError emptyLocationPath();
    // A restore target or a file destination inside the location's own repository folder.
    static CoordinatorError destinationInsideRepository(const QString &path);
    // Exclusion rules of a plan that a run could not hand restic: it would fail every backup of
    // the plan.
    static CoordinatorError refusedExcludeRules(const QList<RefusedRule> &rules);
    // The repository to import is the one a stored location (its id and name) reaches already.
    static CoordinatorError locationAlreadyExists(const QUuid &repositoryID, const QString &repositoryName);
    // The drive of a location was unmounted while a backup wrote to it: its restic was stopped.
    static CoordinatorError driveDisconnected(const QUuid &repositoryID, const QString &repositoryName);
    // The storage of the location had no room left: the backup into it ended at once.
    static CoordinatorError driveFull(const QUuid &repositoryID, const QString &repositoryName);

    Kind kind() const { return m_kind; }

    // Payloads; those the kind does not carry are empty.
    // repositoryNotFound, credentialsIncomplete, locationAlreadyExists, driveDisconnected
    const QUuid &repositoryID() const { return m_id; }
    const QUuid &planID() const { return m_id; }       // planNotFound
    const QString &repositoryName() const { return m_text; } // credentialsIncomplete, locationAlreadyExists, driveDisconnected
    const QString &planName() const { return m_text; }       // noAvailableDestinations
    const QString &message() const { return m_text; }        // operationInProgress
    const QString &path() const { return m_text; }           // destinationInsideRepository
    const QStringList &planNames() const { return m_texts; } // repositoryIsSoleDestination
    const QStringList &messages() const { return m_texts; }  // multipleDestinationFailures
    const QStringList &rules() const { return m_texts; }     // refusedExcludeRules
    const QList<RefusedRule> &refusedRules() const { return m_refused; } // refusedExcludeRules

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const CoordinatorError &other) const;

private:
    CoordinatorError(Kind kind, QUuid id, QString text, QStringList texts);

    Kind m_kind;
    QUuid m_id;
    QString m_text;
    QStringList m_texts;
    QList<RefusedRule> m_refused;
    QByteArray m_what;
};

} // namespace halvet
