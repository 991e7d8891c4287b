/*
 * Builds the engine's errors and words them for the user. Each factory starts from a kind, fills
 * in just the fields that kind needs and calls finish(), which renders description() into m_what
 * so that what() has stored text to point at. The fields are shared between kinds, so m_message,
 * m_path and m_exitStatus mean different things depending on m_kind, and description() must read
 * them the way the factory wrote them. signalName() and serverAnswerText() supply parts of that
 * wording, and isCancellation() lets a caller tell a stop from a real failure.
 */
#include "ResticEngineError.h"

#include <cerrno>
#include <system_error>
#include <string.h>

namespace halvet {

// Sets the kind alone; until finish() has run, the error has no text for what().
ResticEngineError::ResticEngineError(Kind kind)
    : m_kind(kind)
{
}

// Must come after the last field is set: the text is rendered once, and a field changed later
// would show in description() but not in what().
void ResticEngineError::finish()
{
    m_what = description().toUtf8();
}

ResticEngineError ResticEngineError::binaryNotFound(const QStringList &searchedPaths)
{
    ResticEngineError error(Kind::binaryNotFound);
    error.m_searchedPaths = searchedPaths;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::binaryNotExecutable(const QString &path)
{
    ResticEngineError error(Kind::binaryNotExecutable);
    error.m_path = path;
    error.finish();
    return error;
}

// The address goes into the text as given, so a caller must pass it in a form that may be shown to
// the user.
ResticEngineError ResticEngineError::repositoryNotFound(const QString &repositoryAddress)
{
    ResticEngineError error(Kind::repositoryNotFound);
    error.m_repositoryAddress = repositoryAddress;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::repositoryAlreadyInitialized(const QString &repositoryAddress)
{
    ResticEngineError error(Kind::repositoryAlreadyInitialized);
    error.m_repositoryAddress = repositoryAddress;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::repositoryLocked(const QString &repositoryAddress, const QString &message)
{
    ResticEngineError error(Kind::repositoryLocked);
    error.m_repositoryAddress = repositoryAddress;
    error.m_message = message;
    // The holder is read out of restic's own message, so that message has to be passed with the
    // lock details still in it.
    error.m_lockHolder = ResticLockHolder::findIn(message);
    error.finish();
    return error;
}

// Whole seconds, shown as they are: 18 reads "Connection timed out after 18s."
ResticEngineError ResticEngineError::timedOut(qint64 seconds)
{
    ResticEngineError error(Kind::timedOut);
    error.m_seconds = seconds;
    error.finish();
    return error;
}

// `context` appears in parentheses as what was being read, `detail` after the colon as what went
// wrong with it.
ResticEngineError ResticEngineError::decodingFailed(const QString &context, const QString &detail)
{
    ResticEngineError error(Kind::decodingFailed);
    error.m_context = context;
    error.m_detail = detail;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::processLaunchFailed(const QString &message)
{
    ResticEngineError error(Kind::processLaunchFailed);
    error.m_message = message;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::commandFailed(qint32 exitStatus, const QString &message)
{
    ResticEngineError error(Kind::commandFailed);
    error.m_exitStatus = exitStatus;
    error.m_message = message;
    error.finish();
    return error;
}

// Carries no fields, so any two errors of this kind compare equal.
ResticEngineError ResticEngineError::wrongPassword()
{
    ResticEngineError error(Kind::wrongPassword);
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::credentialsRefused(const QString &message)
{
    ResticEngineError error(Kind::credentialsRefused);
    error.m_message = message;
    error.finish();
    return error;
}

// Differs from repositoryLocked in its advice: this text says that a running program holds the
// lock and that it was left in place, where the other suggests unlocking stale locks.
ResticEngineError ResticEngineError::lockInUse(const QString &repositoryAddress, const QString &message)
{
    ResticEngineError error(Kind::lockInUse);
    error.m_repositoryAddress = repositoryAddress;
    error.m_message = message;
    error.m_lockHolder = ResticLockHolder::findIn(message);
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::destinationNotWritable(const QString &folder, int errorNumber)
{
    ResticEngineError error(Kind::destinationNotWritable);
    error.m_path = folder;
    // The raw errno value is kept, since description() chooses its wording by it.
    error.m_errorNumber = errorNumber;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::repositoryNotWritable(const QString &repositoryAddress, const QString &message)
{
    ResticEngineError error(Kind::repositoryNotWritable);
    error.m_repositoryAddress = repositoryAddress;
    // description() names only the address for this kind; the message still counts in operator==.
    error.m_message = message;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::storageFull(const QString &repositoryAddress, const QString &message)
{
    ResticEngineError error(Kind::storageFull);
    error.m_repositoryAddress = repositoryAddress;
    // As with repositoryNotWritable, the message is compared but does not appear in the text.
    error.m_message = message;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::cancelled()
{
    ResticEngineError error(Kind::cancelled);
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::serverAnswered(const QString &repositoryAddress, const QString &answer)
{
    ResticEngineError error(Kind::serverAnswered);
    error.m_repositoryAddress = repositoryAddress;
    error.m_message = answer;
    error.finish();
    return error;
}

// Words a server's answer by its beginning, tested in order: "HTTP 503" becomes "The server
// answered HTTP 503.", an answer starting with "<" is replaced by a general sentence, and anything
// else is quoted after a colon. The answer itself is never translated, only the words around it.
QString ResticEngineError::serverAnswerText(const QString &answer, AppLanguage language)
{
    if (answer.startsWith(QLatin1String("HTTP ")))
        return localized(language, QStringLiteral("服务器回应了 ") + answer + QStringLiteral("。"),
                         QStringLiteral("The server answered ") + answer + QLatin1Char('.'));
    // A web page's first line ("<html>", "<!DOCTYPE html>") says nothing.
    if (answer.startsWith(QLatin1Char('<')))
        return localized(language, QStringLiteral("服务器回应了一个错误页面。"),
                         QStringLiteral("The server answered with an error page."));
    // The answer is appended verbatim and no full stop is added, unlike in the two cases above.
    return localized(language, QStringLiteral("服务器回应了错误：") + answer,
                     QStringLiteral("The server answered with an error: ") + answer);
}

ResticEngineError ResticEngineError::serverUnreachable(const QString &repositoryAddress, const QString &reason)
{
    ResticEngineError error(Kind::serverUnreachable);
    // The address is stored and compared, but the text for this kind shows only the reason.
    error.m_repositoryAddress = repositoryAddress;
    error.m_message = reason;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::bucketNotFound(const QString &repositoryAddress, const QString &bucket)
{
    ResticEngineError error(Kind::bucketNotFound);
    error.m_repositoryAddress = repositoryAddress;
    // For this kind m_message holds the bucket's name, which description() puts between quotes.
    error.m_message = bucket;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::connectionFailed(const QString &message)
{
    ResticEngineError error(Kind::connectionFailed);
    error.m_message = message;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::sshKeyNotInAgent(const QString &path)
{
    ResticEngineError error(Kind::sshKeyNotInAgent);
    error.m_path = path;
    error.finish();
    return error;
}

ResticEngineError ResticEngineError::stoppedBySignal(const QString &program, int signal)
{
    ResticEngineError error(Kind::stoppedBySignal);
    error.m_path = program;
    // The signal number shares the field of the exit status; the kind tells which of the two it
    // is, so check kind() before reading it as a status.
    error.m_exitStatus = signal;
    error.finish();
    return error;
}

// Gives the signal's description in lower case to fit inside a sentence, for example "killed" for
// 9. sigdescr_np is a glibc function whose text does not follow the locale; it returns null for a
// number that is no signal, which is why the result is tested.
QString ResticEngineError::signalName(int signal)
{
    const char *name = ::sigdescr_np(signal);
    return name ? QString::fromUtf8(name).toLower() : QStringLiteral("unknown signal");
}

// An exception_ptr does not reveal its type, so the exception is thrown again and caught here.
// `error` must hold an exception, because rethrow_exception may not be given a null pointer.
// Exceptions of other types, and errors of this type with another kind, give false.
bool ResticEngineError::isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// The English text of the error, built afresh from the fields on each call. The switch has no
// default, so a compiler with switch warnings on can point out a kind added without a text.
QString ResticEngineError::description() const
{
    switch (m_kind) {
    case Kind::binaryNotFound:
        return QStringLiteral("Bundled restic binary not found. Searched: ") + m_searchedPaths.join(QStringLiteral(", "));
    case Kind::binaryNotExecutable:
        return QStringLiteral("Restic binary is not executable: ") + m_path;
    case Kind::repositoryNotFound:
        return QStringLiteral("No restic repository found at ") + m_repositoryAddress + QStringLiteral(".");
    case Kind::repositoryAlreadyInitialized:
        return QStringLiteral("Repository is already initialized at ") + m_repositoryAddress + QStringLiteral(".");
    case Kind::repositoryLocked:
        return QStringLiteral("Repository at ") + m_repositoryAddress
            + QStringLiteral(" is currently locked. If a previous backup was interrupted, unlock stale locks. (")
            + m_message + QStringLiteral(")");
    case Kind::timedOut:
        return QStringLiteral("Connection timed out after ") + QString::number(m_seconds)
            + QStringLiteral("s. Check Endpoint, Region, and network/proxy settings.");
    case Kind::decodingFailed:
        return QStringLiteral("Failed to decode restic JSON (") + m_context + QStringLiteral("): ") + m_detail;
    case Kind::processLaunchFailed:
        return QStringLiteral("Failed to launch restic process: ") + m_message;
    case Kind::commandFailed:
        return QStringLiteral("restic exited with status ") + QString::number(m_exitStatus) + QStringLiteral(": ") + m_message;
    case Kind::wrongPassword:
        return QStringLiteral("Incorrect repository Master Key or no matching key slot found.");
    case Kind::credentialsRefused:
        return QStringLiteral("The storage server refused the credentials (") + m_message
            + QStringLiteral("). Check the Access Key ID and the Secret Access Key.");
    // The parentheses appear only when there is a message, so an empty one leaves no "()" in the
    // sentence.
    case Kind::lockInUse:
        return QStringLiteral("The lock on the repository at ") + m_repositoryAddress
            + QStringLiteral(" is in use by a running program")
            + (m_message.isEmpty() ? QString() : QStringLiteral(" (") + m_message + QLatin1Char(')'))
            + QStringLiteral(", not stale; it was left in place.");
    case Kind::cancelled:
        return QStringLiteral("Operation was cancelled.");
    case Kind::serverUnreachable:
        return QStringLiteral("Cannot reach the server (") + m_message + QStringLiteral(").");
    case Kind::bucketNotFound:
        return QStringLiteral("The bucket '") + m_message + QStringLiteral("' does not exist.");
    // what() has no language to go by, so the text here is in English; serverAnswerText() gives
    // the same answer in another language.
    case Kind::serverAnswered:
        return serverAnswerText(m_message, AppLanguage::en);
    case Kind::connectionFailed:
        return QStringLiteral("The connection to the server failed: ") + m_message;
    case Kind::sshKeyNotInAgent:
        return QStringLiteral("The SSH key ") + m_path
            + QStringLiteral(" is protected by a passphrase and no ssh-agent holds it. Add it to ssh-agent (ssh-add ")
            + m_path + QStringLiteral(") and try again.");
    // A read-only file system and a refused permission get sentences of their own, with the advice
    // to choose another folder. Any other errno falls through to the system's description, so
    // ENOSPC ends in "No space left on device."
    case Kind::destinationNotWritable:
        if (m_errorNumber == EROFS)
            return QStringLiteral("The place '") + m_path
                + QStringLiteral("' is read-only: nothing can be restored into it. Choose another folder.");
        if (m_errorNumber == EACCES || m_errorNumber == EPERM)
            return QStringLiteral("Writing into '") + m_path
                + QStringLiteral("' is not permitted: nothing can be restored into it. Choose another folder.");
        return QStringLiteral("Nothing can be restored into '") + m_path + QStringLiteral("': ")
            + QString::fromStdString(std::generic_category().message(m_errorNumber)) + QStringLiteral(".");
    // With "restic" and 9 this reads "restic was stopped by signal 9 (killed) before it finished".
    case Kind::stoppedBySignal:
        return m_path + QStringLiteral(" was stopped by signal ") + QString::number(m_exitStatus) + QStringLiteral(" (")
            + signalName(m_exitStatus) + QStringLiteral(") before it finished");
    case Kind::repositoryNotWritable:
        return QStringLiteral("The repository at ") + m_repositoryAddress
            + QStringLiteral(" cannot be written by this user (permission denied).");
    case Kind::storageFull:
        return QStringLiteral("The storage of the repository at ") + m_repositoryAddress
            + QStringLiteral(" is full: nothing more could be saved to it.");
    }
    // Reached only when m_kind holds a value without a case above; the text is then empty.
    return {};
}

// The pointer leads into m_what, so it is valid only as long as this error lives; copy the text to
// keep it longer. Nothing is built here, which keeps the call noexcept.
const char *ResticEngineError::what() const noexcept
{
    return m_what.constData();
}

// Compares the kind and the fields the factories fill in. m_what and m_lockHolder are left out
// because they are derived from the compared fields. A new field that carries information of its
// own has to be added here, or errors that differ only in it would count as equal.
bool ResticEngineError::operator==(const ResticEngineError &other) const
{
    return m_kind == other.m_kind && m_searchedPaths == other.m_searchedPaths && m_path == other.m_path
        && m_repositoryAddress == other.m_repositoryAddress && m_message == other.m_message
        && m_context == other.m_context && m_detail == other.m_detail && m_seconds == other.m_seconds
        && m_exitStatus == other.m_exitStatus && m_errorNumber == other.m_errorNumber;
}

} // namespace halvet
