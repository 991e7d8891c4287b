#pragma once

#include "ActivityLogEntry.h"

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Services/DiagnosticLogRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace halvet {

class SettingsModel;

class Clock;
class DiagnosticLogStore;

// The activity log and the errors shown. The log is what the application did, newest first, at
// most 200 lines. Every line is also a record of the diagnostic log, written by the store in the
// background; a line written in both languages keeps both forms and shows in the language chosen
// at any time. The error banner shows one message at a time, with the marks of the location
// whose secrets are missing and of a locked repository.
class ActivityFeed : public QObject
{
    Q_OBJECT

public:
    // The banner's message follows the settings' language.
    ActivityFeed(std::shared_ptr<DiagnosticLogStore> store, std::shared_ptr<const Clock> clock,
                 const SettingsModel &settings, QObject *parent = nullptr);

    const QList<ActivityLogEntry> &activityLog() const { return m_activityLog; }
    const std::optional<QString> &activeErrorMessage() const { return m_activeErrorMessage; }
    const std::optional<QUuid> &missingCredentialsErrorRepoID() const { return m_missingCredentialsErrorRepoID; }
    bool isRepositoryLockedError() const { return m_isRepositoryLockedError; }
    const std::optional<QUuid> &lockedRepositoryID() const { return m_lockedRepositoryID; }

    // The error banner's message in both languages: it follows a later change of language.
    void showError(const QString &zh, const QString &en);
    // Shows the error: its (redacted) text in the error banner, the markers of incomplete
    // secrets or a locked repository, and a log line. A lock is marked on the repository the
    // failed operation worked on (none when it named none).
    void reportError(const std::exception_ptr &error, const std::optional<QUuid> &repositoryID = std::nullopt);
    // Closes the error banner: its message and the mark of a locked repository go together.
    void dismissError();
    // Empties the error banner (an operation starts afresh); the marks stay.
    void clearErrorMessage();
    // The repository is locked (a backup's destination failed on its lock).
    void markRepositoryLocked(const QUuid &repositoryID);
    // No repository is marked locked any more, and the banner offers no unlock.
    void clearRepositoryLock();
    // Forgets which repository was locked; the banner's mark stays as it is.
    void forgetLockedRepository();
    // The location whose missing secrets the banner names; none forgets it.
    void noteMissingCredentials(const std::optional<QUuid> &repositoryID);
    // Forgets the marks that name a location no longer in the workspace.
    void forgetRemovedLocations(const QSet<QUuid> &locationIDs);
    // The form of `shown` in the language now, when it is still one of the forms; none when
    // something else is shown since.
    static std::optional<QString> relocalized(const std::pair<QString, QString> &forms, const QString &shown,
                                              AppLanguage language);
    // The same for each record's text shown, by the record's forms.
    static QHash<QUuid, QString> relocalizedEntries(QHash<QUuid, QString> shown,
                                                    const QHash<QUuid, std::pair<QString, QString>> &formsByID,
                                                    AppLanguage language);

    // A line in one form for every language (restic's words, an error's description).
    void appendLog(ActivityLogEntry::Level level, const QString &message);
    // A line in both languages.
    void appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en);
    // Puts the records read back from the log file behind the lines logged meanwhile, up to the
    // log's length; a record already shown is not shown twice.
    void seed(const QList<DiagnosticLogRecord> &records);

    static constexpr qsizetype maximumLength = 200;

signals:
    void activityLogChanged();
    void activeErrorMessageChanged();
    void missingCredentialsErrorRepoIDChanged();
    void isRepositoryLockedErrorChanged();
    void lockedRepositoryIDChanged();
    // Any of the error's fields changed (a log line tells activityLogChanged only).
    void changed();
    // A failure told that the location's secrets are incomplete (the workspace's part keeps that).
    void secretsFoundIncomplete(const QUuid &locationID);

private:
    // After a change of language: the banner's message, when it still shows a text written in
    // both languages, shows it in the new one.
    void relocalize();
    void prepend(const ActivityLogEntry &entry);
    void setActiveErrorMessage(const std::optional<QString> &value);
    void setMissingCredentialsErrorRepoID(const std::optional<QUuid> &value);
    void setIsRepositoryLockedError(bool value);
    void setLockedRepositoryID(const std::optional<QUuid> &value);

    std::shared_ptr<DiagnosticLogStore> m_store;
    std::shared_ptr<const Clock> m_clock;
    const SettingsModel &m_settings;
    LocalizedText text;
    QList<ActivityLogEntry> m_activityLog;
    std::optional<QString> m_activeErrorMessage;
    // The Chinese and English forms of the last error message shown in both languages.
    std::optional<std::pair<QString, QString>> m_activeErrorForms;
    std::optional<QUuid> m_missingCredentialsErrorRepoID;
    bool m_isRepositoryLockedError = false;
    std::optional<QUuid> m_lockedRepositoryID;
};

} // namespace halvet
