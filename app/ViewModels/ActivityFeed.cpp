/*
 * Keeps the activity log in memory together with the state of the error banner, and announces
 * changes to both by signals. A new line goes to the diagnostic store first, and the record that
 * comes back becomes the entry at the front of the list. A reported exception is sorted by type
 * and kind into a message in two languages or a single redacted one, plus the marks that go with
 * it. The marks live apart from the message, so clearing one can leave the others standing.
 */
#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "PartFields.h"
#include "SettingsModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Platform/Clock.h"
#include "Security/SecretRedactor.h"
#include "Services/DiagnosticLogStore.h"

#include <cerrno>
#include <system_error>

namespace halvet {

// The settings are kept by reference and read again by the lambda in `text`, so they must outlive
// this object.
ActivityFeed::ActivityFeed(std::shared_ptr<DiagnosticLogStore> store, std::shared_ptr<const Clock> clock,
                           const SettingsModel &settings, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_settings(settings)
    , text([this] { return m_settings.appLanguage(); })
{
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &ActivityFeed::relocalize);
}

void ActivityFeed::appendLog(ActivityLogEntry::Level level, const QString &message)
{
    // The store redacts the message and makes it one line; the entry shows exactly that.
    const DiagnosticLogRecord record
        = m_store->appendAsync(ActivityLogEntry::toRecordLevel(level), message, m_clock->now(), {});
    prepend(ActivityLogEntry::fromRecord(record));
}

void ActivityFeed::appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en)
{
    // The file gets the chosen language's form; the entry keeps both, redacted as the record is.
    const DiagnosticLogRecord record = m_store->appendAsync(ActivityLogEntry::toRecordLevel(level),
                                                            localized(m_settings.appLanguage(), zh, en), m_clock->now(), {});
    // The store was handed only the chosen language's form, so both forms are sanitized here;
    // passing them raw would put unredacted text into the entry.
    prepend(ActivityLogEntry::fromRecord(record, DiagnosticLogStore::sanitizedMessage(zh, {}),
                                         DiagnosticLogStore::sanitizedMessage(en, {})));
}

void ActivityFeed::seed(const QList<DiagnosticLogRecord> &records)
{
    // With nothing to add, activityLogChanged() is not emitted.
    if (records.isEmpty())
        return;
    // The file keeps no ids: a line logged while it was read comes back as a record of its own,
    // known by its time (to the millisecond the file keeps), level and message.
    const auto key = [](const ActivityLogEntry &entry) {
        // An info line "done" stamped 1500 ms after the epoch gets the key "1500 info done".
        return QString::number(entry.timestamp().toMSecsSinceEpoch()) + QLatin1Char(' ') + entry.levelRawValue()
            + QLatin1Char(' ') + entry.message();
    };
    QSet<QUuid> shownIDs;
    QSet<QString> shownLines;
    // Both sets describe the list as it was before the records are added and are not extended by
    // the loop below, so two equal lines within `records` are both taken.
    for (const ActivityLogEntry &entry : std::as_const(m_activityLog)) {
        shownIDs.insert(entry.id());
        shownLines.insert(key(entry));
    }
    // Records are appended in the order given, so they must come newest first to keep the list
    // that way. With 150 lines already shown, at most 50 are added before the limit of 200 ends
    // the loop.
    for (const DiagnosticLogRecord &record : records) {
        if (m_activityLog.size() >= maximumLength)
            break;
        const ActivityLogEntry entry = ActivityLogEntry::fromRecord(record);
        if (!shownIDs.contains(record.id) && !shownLines.contains(key(entry)))
            m_activityLog.append(entry);
    }
    emit activityLogChanged();
}

void ActivityFeed::prepend(const ActivityLogEntry &entry)
{
    m_activityLog.prepend(entry);
    // A full list of 200 grows to 201 with the new line, and the resize drops the last one, at the
    // old end.
    if (m_activityLog.size() > maximumLength)
        m_activityLog.resize(maximumLength);
    emit activityLogChanged();
}

void ActivityFeed::showError(const QString &zh, const QString &en)
{
    // The pair is not cleared when another message replaces this one; relocalize() finds out by
    // comparison whether it still belongs to the text shown.
    m_activeErrorForms = std::pair(zh, en);
    setActiveErrorMessage(text(zh, en));
}

// Both forms are compared because the caller does not say which language `shown` is in. With the
// forms "甲" and "A", a shown "A" becomes "甲" for Chinese, while a shown "B" gives nullopt.
std::optional<QString> ActivityFeed::relocalized(const std::pair<QString, QString> &forms, const QString &shown,
                                                 AppLanguage language)
{
    // A text is replaced only while it is still one of the forms: whatever was shown since stays.
    if (shown != forms.first && shown != forms.second)
        return std::nullopt;
    return localized(language, forms.first, forms.second);
}

QHash<QUuid, QString> ActivityFeed::relocalizedEntries(QHash<QUuid, QString> shown,
                                                      const QHash<QUuid, std::pair<QString, QString>> &formsByID,
                                                      AppLanguage language)
{
    // `shown` is the function's own copy, so it can be edited in place. Entries without forms, or
    // whose text has changed since, are returned as they came.
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const auto forms = formsByID.constFind(it.key());
        if (forms == formsByID.cend())
            continue;
        if (const std::optional<QString> text = relocalized(*forms, it.value(), language))
            it.value() = *text;
    }
    return shown;
}

// Log lines need no work here: each entry holds both forms and picks one when asked for its
// message in a language.
void ActivityFeed::relocalize()
{
    if (m_activeErrorForms && m_activeErrorMessage) {
        // The stored forms stay untouched, so a later change of language can switch the message
        // back.
        const std::optional<QString> message = relocalized(*m_activeErrorForms, *m_activeErrorMessage, m_settings.appLanguage());
        if (message)
            setActiveErrorMessage(message);
    }
}

void ActivityFeed::reportError(const std::exception_ptr &error, const std::optional<QUuid> &repositoryID)
{
    // The exception is rethrown only to learn its type, and what the branches below need is copied
    // out of the handlers. `error` must not be null, as std::rethrow_exception requires an
    // exception. An error has one kind, so at most one of these four is set; any other type falls
    // through to the general message.
    std::optional<CoordinatorError> missingCredentials;
    std::optional<CoordinatorError> existingLocation;
    bool repositoryLocked = false;
    std::optional<ResticEngineError> notWritable;
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &coordinatorError) {
        if (coordinatorError.kind() == CoordinatorError::Kind::credentialsIncomplete)
            missingCredentials = coordinatorError;
        if (coordinatorError.kind() == CoordinatorError::Kind::locationAlreadyExists)
            existingLocation = coordinatorError;
    } catch (const ResticEngineError &engineError) {
        repositoryLocked = engineError.kind() == ResticEngineError::Kind::repositoryLocked;
        if (engineError.kind() == ResticEngineError::Kind::destinationNotWritable)
            notWritable = engineError;
    } catch (...) {
    }

    if (notWritable) {
        const QString place = QStringLiteral("「") + notWritable->path() + QStringLiteral("」");
        QString zh;
        // The error number picks the Chinese wording only; the English text is the error's own
        // description. A number such as ENOSPC reaches the last branch, which adds the system's
        // text for it.
        if (notWritable->errorNumber() == EROFS)
            zh = place + QStringLiteral("是只读位置，无法恢复到此处。请选择其他文件夹。");
        else if (notWritable->errorNumber() == EACCES || notWritable->errorNumber() == EPERM)
            zh = QStringLiteral("无权写入") + place + QStringLiteral("，无法恢复到此处。请选择其他文件夹。");
        else
            zh = QStringLiteral("无法恢复到") + place + QStringLiteral("：")
                + QString::fromStdString(std::generic_category().message(notWritable->errorNumber()))
                + QStringLiteral("。");
        showError(zh, notWritable->description());
        appendLog(ActivityLogEntry::Level::error, zh, notWritable->description());
        return;
    }

    if (missingCredentials) {
        const QUuid locationID = missingCredentials->repositoryID();
        const QString name = missingCredentials->repositoryName();
        // The signal goes out before the mark and the message are set, so a directly connected
        // slot still sees the earlier values of both.
        emit secretsFoundIncomplete(locationID);
        setMissingCredentialsErrorRepoID(locationID);
        const QString zh = QStringLiteral("存储位置「") + name
            + QStringLiteral("」尚未补填完整访问密钥，请先补填保存后即可正常备份与访问。");
        const QString en = QStringLiteral("Storage location '") + name
            + QStringLiteral("' is missing required credentials. Complete them in Edit Connection to resume.");
        showError(zh, en);
        appendLog(ActivityLogEntry::Level::warning, zh, en);
        return;
    }

    // This sets no mark, and like missing credentials it is logged as a warning, not as an error.
    if (existingLocation) {
        const QString name = existingLocation->repositoryName();
        const QString zh = QStringLiteral("存储位置「") + name + QStringLiteral("」已连接此仓库，无需重复导入；已为您选中它。");
        const QString en = QStringLiteral("Storage location '") + name
            + QStringLiteral("' already connects to this repository, so it is not imported again; it is selected.");
        showError(zh, en);
        appendLog(ActivityLogEntry::Level::warning, zh, en);
        return;
    }

    // The banner shows this text without a pass through the store, so it is redacted here. It has
    // a single form and therefore does not follow a change of language.
    const QString message = SecretRedactor::redactPatterns(describeError(error), {});
    setActiveErrorMessage(message);
    // Other failures leave an earlier lock mark alone. A lock reported without a repository clears
    // it, because both fields are written.
    if (repositoryLocked) {
        // Only the failed operation knows its repository: whatever else runs at the same time
        // (a backup, a check of another location) may be working on a different one. A failure
        // that names no repository marks none, so no unlock is offered for a guess.
        setIsRepositoryLockedError(repositoryID.has_value());
        setLockedRepositoryID(repositoryID);
    }
    appendLog(ActivityLogEntry::Level::error, message);
}

void ActivityFeed::dismissError()
{
    // The locked repository's id and the missing-credentials mark are kept; only the message and
    // the lock flag are reset.
    setActiveErrorMessage(std::nullopt);
    setIsRepositoryLockedError(false);
}

void ActivityFeed::clearErrorMessage()
{
    setActiveErrorMessage(std::nullopt);
}

void ActivityFeed::markRepositoryLocked(const QUuid &repositoryID)
{
    // With the id set first, a slot on isRepositoryLockedErrorChanged() already finds the
    // repository.
    setLockedRepositoryID(repositoryID);
    setIsRepositoryLockedError(true);
}

void ActivityFeed::clearRepositoryLock()
{
    // Between the two calls the flag can still be true with no id, so slots on
    // lockedRepositoryIDChanged() must allow for that.
    setLockedRepositoryID(std::nullopt);
    setIsRepositoryLockedError(false);
}

void ActivityFeed::forgetLockedRepository()
{
    // This can leave the flag true without an id for as long as nothing resets it; readers must
    // not take the id for granted.
    setLockedRepositoryID(std::nullopt);
}

void ActivityFeed::noteMissingCredentials(const std::optional<QUuid> &repositoryID)
{
    setMissingCredentialsErrorRepoID(repositoryID);
}

void ActivityFeed::forgetRemovedLocations(const QSet<QUuid> &locationIDs)
{
    // `locationIDs` holds the locations that still exist, not the removed ones, so an empty set
    // drops both marks. The banner's message stays.
    if (m_missingCredentialsErrorRepoID && !locationIDs.contains(*m_missingCredentialsErrorRepoID))
        setMissingCredentialsErrorRepoID(std::nullopt);
    if (m_lockedRepositoryID && !locationIDs.contains(*m_lockedRepositoryID))
        clearRepositoryLock();
}

// Once constructed, the four error fields change only through these setters, each of which hands
// PartFields::assign the field together with its own signal. A direct write would bypass that
// signal.
void ActivityFeed::setActiveErrorMessage(const std::optional<QString> &value)
{
    PartFields::assign(*this, m_activeErrorMessage, value, &ActivityFeed::activeErrorMessageChanged);
}

void ActivityFeed::setMissingCredentialsErrorRepoID(const std::optional<QUuid> &value)
{
    PartFields::assign(*this, m_missingCredentialsErrorRepoID, value,
                       &ActivityFeed::missingCredentialsErrorRepoIDChanged);
}

void ActivityFeed::setIsRepositoryLockedError(bool value)
{
    PartFields::assign(*this, m_isRepositoryLockedError, value, &ActivityFeed::isRepositoryLockedErrorChanged);
}

void ActivityFeed::setLockedRepositoryID(const std::optional<QUuid> &value)
{
    PartFields::assign(*this, m_lockedRepositoryID, value, &ActivityFeed::lockedRepositoryIDChanged);
}

} // namespace halvet
