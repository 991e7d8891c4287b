/*
 * Reads facts out of a caught failure that is carried as an exception_ptr. The functions that take
 * one rethrow it and pick it up by type, so they need a pointer that holds an exception:
 * rethrowing a null one is undefined. A failure of another type or kind gives none rather than an
 * exception, which lets callers try one question after another on the same failure.
 */
#include "ErrorDescription.h"

#include "Engine/ResticEngineError.h"

#include <algorithm>
#include <iterator>

namespace halvet {

QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Every error of the core carries its English description as what().
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

std::optional<QUuid> repositoryOfCoordinatorError(const std::exception_ptr &error, CoordinatorError::Kind kind)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &coordinatorError) {
        // The type alone is not enough: a coordinator error of another kind falls through to the
        // nullopt below.
        if (coordinatorError.kind() == kind)
            return coordinatorError.repositoryID();
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<int> stoppingSignal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &engineError) {
        // For this kind the engine error's exit status carries the number of the signal.
        if (engineError.kind() == ResticEngineError::Kind::stoppedBySignal)
            return engineError.exitStatus();
    } catch (...) {
    }
    return std::nullopt;
}

// Filters by exclusion: a line that matches no known step is kept, so an unfamiliar message of
// restic is shown rather than lost.
std::optional<QString> checkDamage(const std::exception_ptr &error)
{
    QString output;
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &engineError) {
        if (engineError.kind() != ResticEngineError::Kind::commandFailed)
            return std::nullopt;
        output = engineError.message();
    } catch (...) {
        return std::nullopt;
    }
    // restic's steps and notes ("using temporary cache in …", "load indexes", "check all packs",
    // "[0:00] 100.00%  1 / 1 snapshots", "read 100.0% of data packs") are no part of what it found.
    static const QLatin1String steps[] = {
        QLatin1String("using temporary cache"), QLatin1String("created new cache"), QLatin1String("create exclusive lock"),
        QLatin1String("load indexes"), QLatin1String("check all packs"), QLatin1String("check snapshots"),
        QLatin1String("read "), QLatin1String("repository "),
        QLatin1String("no errors were found"), QLatin1String("load "), QLatin1String("check "),
    };
    QStringList found;
    for (const QString &piece : output.split(QLatin1Char('\n'))) {
        const QString line = piece.trimmed();
        // A leading '[' marks a progress line such as "[0:00] 100.00%", a leading '{' a JSON
        // object; both are dropped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char('{')))
            continue;
        // Only the comparison uses lower case, as the steps are written that way; the line itself
        // is kept with its own capitals.
        const QString lower = line.toLower();
        if (std::any_of(std::cbegin(steps), std::cend(steps),
                        [&lower](const QLatin1String &step) { return lower.startsWith(step); }))
            continue;
        // A repeated line is kept once, at its first place, so the order of the findings stays.
        if (!found.contains(line))
            found.append(line);
    }
    // The check did fail, so an output with nothing left after filtering still yields a message
    // instead of an empty one.
    return found.isEmpty() ? QStringLiteral("Fatal: repository contains errors") : found.join(QLatin1Char('\n'));
}

QString stoppedBySignalText(int signal, AppLanguage language)
{
    const QString number = QString::number(signal);
    const QString name = ResticEngineError::signalName(signal);
    if (language == AppLanguage::zhHans)
        return QStringLiteral("restic 在完成前被信号 ") + number + QStringLiteral("（") + name + QStringLiteral("）终止");
    // English reuses the engine error's own description, so both places word it alike; the Chinese
    // sentence above is put together here.
    return ResticEngineError::stoppedBySignal(QStringLiteral("restic"), signal).description();
}

} // namespace halvet
