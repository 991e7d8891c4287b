#include "ResticProcessRunner.h"

#include "NDJSONLineBuffer.h"
#include "ResticEngineError.h"
#include "ResticFailureClassification.h"
#include "Platform/AtomicFile.h"
#include "Platform/ChildProcess.h"
#include "Platform/LoggingCategories.h"
#include "Platform/UniqueFd.h"
#include "Security/SecretRedactor.h"
#include "StrictUtf8.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace halvet {

namespace {

// Standard error of a finished child, with the lines of the ssh log its environment names.
QString stderrWithSSHLog(const QByteArray &stderrBuffer, const ResticProcessRunner::Environment &environment)
{
    QString text = decodeUtf8OrEmpty(stderrBuffer);
    const QString logPath = environment.value(ResticProcessRunner::sshLogVariable());
    if (logPath.isEmpty())
        return text;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return text;
    for (const QString &line : decodeUtf8OrEmpty(log.read(1 << 16)).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            text += QStringLiteral("\nsubprocess ssh: ") + line.trimmed();
    }
    return text;
}

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr qsizetype readSize = 65536;
// Between SIGTERM and SIGKILL when a child is stopped.
constexpr auto terminationGrace = 400ms;
// How long the pipes may stay open after the child ended (a descendant that left the
// process group may still hold them).
constexpr auto drainLimit = 2s;
// Polling interval for the child's end where the system has no pidfd.
constexpr auto endPollInterval = 20ms;

struct Pipe
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// A pipe whose read end does not block; both ends close on exec.
void openPipe(Pipe &pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ResticEngineError::processLaunchFailed(QString::fromStdString(std::generic_category().message(errno)));
    pipe.readEnd.reset(fds[0]);
    pipe.writeEnd.reset(fds[1]);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
}

// Cancellation of one run: set from any thread (the stop token's callback, a consumer that stops
// reading), seen by the thread that supervises the child.
class RunControl
{
public:
    RunControl()
        : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    void cancel()
    {
        m_cancelled.store(true);
        const quint64 one = 1;
        if (m_wake.isOpen()) {
            ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
            (void)ignored;
        }
    }
    bool isCancelled() const { return m_cancelled.load(); }
    int wakeFd() const { return m_wake.get(); }
    void clearWake()
    {
        quint64 count = 0;
        ssize_t ignored = ::read(m_wake.get(), &count, sizeof count);
        (void)ignored;
    }

private:
    std::atomic<bool> m_cancelled{false};
    UniqueFd m_wake;
};

struct Outcome
{
    enum class Ending { exited, cancelled, timedOut };
    Ending ending = Ending::exited;
    int status = 0;
    // The signal that ended the child (exited only; 0 when it ended by itself).
    int signal = 0;
    qint64 timedOutSeconds = 0;
};

qint64 reportedSeconds(double seconds)
{
    return std::max<qint64>(1, std::llround(seconds));
}

// Watches a started child until it has ended and its pipes are drained (or, after a stop, closed
// without draining), then reaps it. Stops the child on cancellation and on the time-out: SIGTERM,
// then SIGKILL to its group 0.4 s later while it still runs. Every signal is sent from this
// thread before the child is reaped, so none reaches a reused process id.
// onStdout and onStderr get each chunk of their output while nothing stopped the run; returning
// false cancels the run. Standard error is also collected in stderrBuffer.
Outcome superviseChild(ChildProcess &child,
                       RunControl &control,
                       UniqueFd *stdoutRead,
                       UniqueFd &stderrRead,
                       const std::function<bool(QByteArrayView)> &onStdout,
                       const std::function<bool(QByteArrayView)> &onStderr,
                       QByteArray &stderrBuffer,
                       std::optional<double> timeoutSeconds)
{
    const auto started = Clock::now();
    std::optional<Clock::time_point> timeoutAt;
    if (timeoutSeconds && *timeoutSeconds > 0)
        timeoutAt = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeoutSeconds));
    std::optional<Clock::time_point> killAt;
    std::optional<Clock::time_point> drainUntil;
    std::optional<qint64> timedOut;
    bool stopping = false;
    bool ended = false;
    QByteArray chunk(readSize, Qt::Uninitialized);

    const auto readFrom = [&](UniqueFd &fd, bool isStdout) {
        const ssize_t got = ::read(fd.get(), chunk.data(), static_cast<size_t>(readSize));
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            fd.reset();
            return;
        }
        const QByteArrayView bytes(chunk.constData(), got);
        if (control.isCancelled() || timedOut)
            return; // after a stop the rest of the output is discarded
        if (isStdout) {
            if (!onStdout(bytes))
                control.cancel();
        } else {
            stderrBuffer.append(bytes);
            if (onStderr && !onStderr(bytes))
                control.cancel();
        }
    };

    for (;;) {
        const auto now = Clock::now();
        if (!ended) {
            if (!stopping && control.isCancelled()) {
                stopping = true;
                child.terminate();
                killAt = now + terminationGrace;
            }
            if (!stopping && timeoutAt && now >= *timeoutAt) {
                timedOut = reportedSeconds(*timeoutSeconds);
                stopping = true;
                child.terminate();
                killAt = now + terminationGrace;
            }
            if (killAt && now >= *killAt) {
                child.killGroup();
                killAt.reset();
            }
        }
        const bool discarding = control.isCancelled() || timedOut.has_value();
        const bool pipesOpen = (stdoutRead && stdoutRead->isOpen()) || stderrRead.isOpen();
        if (ended && (discarding || !pipesOpen || now >= *drainUntil))
            break;

        pollfd fds[4];
        nfds_t count = 0;
        int stdoutIndex = -1, stderrIndex = -1, endIndex = -1, wakeIndex = -1;
        if (stdoutRead && stdoutRead->isOpen()) {
            stdoutIndex = static_cast<int>(count);
            fds[count++] = {stdoutRead->get(), POLLIN, 0};
        }
        if (stderrRead.isOpen()) {
            stderrIndex = static_cast<int>(count);
            fds[count++] = {stderrRead.get(), POLLIN, 0};
        }
        if (!ended && child.endFd() >= 0) {
            endIndex = static_cast<int>(count);
            fds[count++] = {child.endFd(), POLLIN, 0};
        }
        if (control.wakeFd() >= 0) {
            wakeIndex = static_cast<int>(count);
            fds[count++] = {control.wakeFd(), POLLIN, 0};
        }

        std::optional<Clock::time_point> wakeAt;
        const auto consider = [&wakeAt](const std::optional<Clock::time_point> &at) {
            if (at && (!wakeAt || *at < *wakeAt))
                wakeAt = at;
        };
        if (!ended && !stopping)
            consider(timeoutAt);
        if (!ended)
            consider(killAt);
        if (ended)
            consider(drainUntil);
        if (!ended && (child.endFd() < 0 || control.wakeFd() < 0))
            consider(now + endPollInterval);
        int waitMs = -1;
        if (wakeAt) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count();
            waitMs = static_cast<int>(std::clamp<long long>(remaining, 0, 60'000));
        }

        const int ready = ::poll(fds, count, waitMs);
        if (ready < 0 && errno != EINTR) {
            child.killGroup(); // cannot watch it any more: do not wait for it forever
            break;
        }
        if (ready > 0) {
            if (wakeIndex >= 0 && fds[wakeIndex].revents)
                control.clearWake();
            if (stdoutIndex >= 0 && fds[stdoutIndex].revents)
                readFrom(*stdoutRead, true);
            if (stderrIndex >= 0 && fds[stderrIndex].revents)
                readFrom(stderrRead, false);
        }
        const bool endSignalled = endIndex >= 0 && ready > 0 && fds[endIndex].revents;
        if (!ended && (endSignalled || (child.endFd() < 0 && child.hasEnded()))) {
            ended = true;
            // Anything the child left in its group would keep the pipes open.
            child.killGroup();
            drainUntil = Clock::now() + drainLimit;
        }
    }

    if (stdoutRead)
        stdoutRead->reset();
    stderrRead.reset();
    Outcome outcome;
    outcome.status = child.reap();
    outcome.signal = child.endSignal();
    if (timedOut) {
        outcome.ending = Outcome::Ending::timedOut;
        outcome.timedOutSeconds = *timedOut;
    } else if (control.isCancelled()) {
        outcome.ending = Outcome::Ending::cancelled;
    }
    return outcome;
}

QList<QByteArray> environmentEntries(const ResticProcessRunner::Environment &environment)
{
    QList<QByteArray> entries;
    entries.reserve(environment.size());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        entries.append(it.key().toUtf8() + '=' + it.value().toUtf8());
    return entries;
}

ResticProcessRunner::Environment ownEnvironment()
{
    ResticProcessRunner::Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

// The command as the engine's log shows it: the program's name, its arguments (quoted where
// they hold white space) and the names of the variables the caller set, never their values; the
// known secrets and anything shaped like one redacted.
QString commandForLog(const QString &executableURL,
                      const QStringList &arguments,
                      const ResticProcessRunner::Environment &environment,
                      const QStringList &secretsToRedact)
{
    QStringList words{QFileInfo(executableURL).fileName()};
    for (const QString &argument : arguments) {
        const bool quote = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                                             [](QChar c) { return c.isSpace(); });
        words.append(quote ? QLatin1Char('\'') + argument + QLatin1Char('\'') : argument);
    }
    QString text = words.join(QLatin1Char(' '));
    if (!environment.isEmpty())
        text += QStringLiteral(" [environment: ") + environment.keys().join(QStringLiteral(", ")) + QLatin1Char(']');
    return SecretRedactor::redactPatterns(text, secretsToRedact);
}

// How a child's run ended, for the engine's log.
QString endingForLog(const Outcome &outcome)
{
    switch (outcome.ending) {
    case Outcome::Ending::cancelled:
        return QStringLiteral("stopped (cancelled), exit code ") + QString::number(outcome.status);
    case Outcome::Ending::timedOut:
        return QStringLiteral("stopped (timed out after ") + QString::number(outcome.timedOutSeconds)
            + QStringLiteral(" s), exit code ") + QString::number(outcome.status);
    case Outcome::Ending::exited:
        break;
    }
    if (outcome.signal != 0)
        return QStringLiteral("ended by signal ") + QString::number(outcome.signal);
    return QStringLiteral("exit code ") + QString::number(outcome.status);
}

// Starts the child and supervises it to its end. Standard output goes to stdoutFd when given
// (>= 0), else through a pipe to onStdout. A stop requested before the launch never starts the
// child; a failed launch is processLaunchFailed. The engine's log tells the start and the end.
Outcome runChild(const QString &executableURL,
                 const QStringList &arguments,
                 const ResticProcessRunner::Environment &environment,
                 const QStringList &secretsToRedact,
                 std::stop_token stopToken,
                 int stdoutFd,
                 const std::function<bool(QByteArrayView)> &onStdout,
                 const std::function<bool(QByteArrayView)> &onStderr,
                 QByteArray &stderrBuffer,
                 std::optional<double> timeoutSeconds)
{
    RunControl control;
    std::stop_callback onStop(stopToken, [&control] { control.cancel(); });
    if (control.isCancelled())
        throw ResticEngineError::cancelled();

    Pipe stdoutPipe;
    Pipe stderrPipe;
    if (stdoutFd < 0)
        openPipe(stdoutPipe);
    openPipe(stderrPipe);
    const QList<QByteArray> entries =
        environmentEntries(ResticProcessRunner::childEnvironment(ownEnvironment(), environment));
    // Redacted once, and only when the engine's log is on.
    const QString command = halvetEngineLog().isDebugEnabled()
        ? commandForLog(executableURL, arguments, environment, secretsToRedact)
        : QString();
    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(executableURL, arguments, entries,
                                               stdoutFd < 0 ? stdoutPipe.writeEnd.get() : stdoutFd,
                                               stderrPipe.writeEnd.get());
    } catch (const std::system_error &error) {
        qCDebug(halvetEngineLog).noquote() << "could not start:" << command << "-"
                                           << QString::fromStdString(error.code().message());
        throw ResticEngineError::processLaunchFailed(executableURL + QStringLiteral(": ")
                                                     + QString::fromStdString(error.code().message()));
    }
    const pid_t pid = child->pid();
    qCDebug(halvetEngineLog).noquote() << "started pid" << pid << "-" << command;
    const auto started = Clock::now();
    // Only the child holds the write ends now, so the pipes reach end of file when it is gone.
    stdoutPipe.writeEnd.reset();
    stderrPipe.writeEnd.reset();
    const Outcome outcome = superviseChild(*child, control, stdoutFd < 0 ? &stdoutPipe.readEnd : nullptr,
                                           stderrPipe.readEnd, onStdout, onStderr, stderrBuffer, timeoutSeconds);
    qCDebug(halvetEngineLog).noquote()
        << "ended pid" << pid << "-" << endingForLog(outcome) << "after"
        << QString::number(std::chrono::duration<double>(Clock::now() - started).count(), 'f', 2) << "s -" << command;
    return outcome;
}

// Cuts standard error into lines for a watch and keeps the first exception the watch threw.
class ErrorLineFeed
{
public:
    ErrorLineFeed(const ResticProcessRunner::ErrorLineWatch &watch, const QStringList &secretsToRedact)
        : m_watch(watch)
        , m_secrets(secretsToRedact)
    {
    }
    // The chunk handler for runChild; none without a watch.
    std::function<bool(QByteArrayView)> handler()
    {
        if (!m_watch)
            return {};
        return [this](QByteArrayView bytes) {
            for (const QString &line : m_lines.append(bytes)) {
                try {
                    m_watch(SecretRedactor::redactPatterns(line, m_secrets));
                } catch (...) {
                    m_failure = std::current_exception();
                    return false;
                }
            }
            return true;
        };
    }
    // The last line, unless the watch already stopped the run.
    void finish()
    {
        if (!m_watch || m_failure)
            return;
        if (const auto last = m_lines.flush()) {
            try {
                m_watch(SecretRedactor::redactPatterns(*last, m_secrets));
            } catch (...) {
                m_failure = std::current_exception();
            }
        }
    }
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    const ResticProcessRunner::ErrorLineWatch &m_watch;
    const QStringList &m_secrets;
    NDJSONLineBuffer m_lines;
    std::exception_ptr m_failure;
};

// A run stopped by the runner (cancelled, timed out), or by a signal from elsewhere (kill, the
// out-of-memory killer) before the child could finish: whatever it wrote last is no answer.
void throwIfStopped(const Outcome &outcome, const QString &executableURL)
{
    if (outcome.ending == Outcome::Ending::timedOut)
        throw ResticEngineError::timedOut(outcome.timedOutSeconds);
    if (outcome.ending == Outcome::Ending::cancelled)
        throw ResticEngineError::cancelled();
    if (outcome.signal != 0)
        throw ResticEngineError::stoppedBySignal(QFileInfo(executableURL).fileName(), outcome.signal);
}

} // namespace

ResticProcessRunner::StreamItem ResticProcessRunner::StreamItem::line(const QString &text)
{
    StreamItem item;
    item.kind = Kind::line;
    item.text = text;
    return item;
}

ResticProcessRunner::StreamItem ResticProcessRunner::StreamItem::exitedWithAllowedNonZero(qint32 status,
                                                                                          const QString &redactedStderr)
{
    StreamItem item;
    item.kind = Kind::exitedWithAllowedNonZero;
    item.status = status;
    item.stderr = redactedStderr;
    return item;
}

ResticProcessRunner::StreamItem ResticProcessRunner::StreamItem::succeededWithErrorOutput(const QString &redactedStderr)
{
    StreamItem item;
    item.kind = Kind::succeededWithErrorOutput;
    item.stderr = redactedStderr;
    return item;
}

ResticProcessRunner::Environment ResticProcessRunner::childEnvironment(const Environment &ownEnvironment,
                                                                       const Environment &given)
{
    Environment environment;
    for (auto it = ownEnvironment.cbegin(); it != ownEnvironment.cend(); ++it) {
        // Inherited restic settings (password command, repository file, compression …) and S3
        // credentials, profile or region would silently change what every command does.
        if (it.key().startsWith(QLatin1String("RESTIC_")) || it.key().startsWith(QLatin1String("AWS_")))
            continue;
        environment.insert(it.key(), it.value());
    }
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

ResticProcessRunner::CommandOutput ResticProcessRunner::run(const QString &executableURL,
                                                            const QStringList &arguments,
                                                            const Environment &environment,
                                                            const std::optional<QString> &repositoryPath,
                                                            const QSet<qint32> &allowedExitCodes,
                                                            const QStringList &secretsToRedact,
                                                            std::optional<double> timeoutSeconds,
                                                            std::stop_token stopToken,
                                                            const ErrorLineWatch &watchErrorLines) const
{
    QByteArray stdoutBuffer;
    QByteArray stderrBuffer;
    ErrorLineFeed errorLines(watchErrorLines, secretsToRedact);
    const Outcome outcome = runChild(
        executableURL, arguments, environment, secretsToRedact, stopToken, -1,
        [&stdoutBuffer](QByteArrayView bytes) {
            stdoutBuffer.append(bytes);
            return true;
        },
        errorLines.handler(), stderrBuffer, timeoutSeconds);
    errorLines.rethrowFailure();
    throwIfStopped(outcome, executableURL);
    errorLines.finish();
    errorLines.rethrowFailure();

    if (!allowedExitCodes.contains(outcome.status)) {
        throw ResticFailureClassification::classifyFailure(outcome.status, stderrWithSSHLog(stderrBuffer, environment),
                                                           decodeUtf8OrEmpty(stdoutBuffer), repositoryPath,
                                                           secretsToRedact);
    }
    return CommandOutput{stdoutBuffer, stderrBuffer, outcome.status};
}

void ResticProcessRunner::streamItems(const QString &executableURL,
                                      const QStringList &arguments,
                                      const Environment &environment,
                                      const std::optional<QString> &repositoryPath,
                                      const QSet<qint32> &allowedExitCodes,
                                      const QStringList &secretsToRedact,
                                      const std::function<bool(const StreamItem &item)> &consumer,
                                      std::stop_token stopToken,
                                      const ErrorLineWatch &watchErrorLines) const
{
    NDJSONLineBuffer lineBuffer;
    QByteArray stderrBuffer;
    ErrorLineFeed errorLines(watchErrorLines, secretsToRedact);
    const Outcome outcome = runChild(
        executableURL, arguments, environment, secretsToRedact, stopToken, -1,
        [&](QByteArrayView bytes) {
            for (const QString &line : lineBuffer.append(bytes)) {
                if (!consumer(StreamItem::line(line)))
                    return false;
            }
            return true;
        },
        errorLines.handler(), stderrBuffer, std::nullopt);
    errorLines.rethrowFailure();
    throwIfStopped(outcome, executableURL);
    errorLines.finish();
    errorLines.rethrowFailure();

    if (const auto last = lineBuffer.flush()) {
        if (!consumer(StreamItem::line(*last)))
            throw ResticEngineError::cancelled();
    }
    const QString stderrText = outcome.status == 0 ? decodeUtf8OrEmpty(stderrBuffer)
                                                   : stderrWithSSHLog(stderrBuffer, environment);
    if (outcome.status == 0) {
        if (!stderrText.trimmed().isEmpty()
            && !consumer(StreamItem::succeededWithErrorOutput(SecretRedactor::redactPatterns(stderrText, secretsToRedact))))
            throw ResticEngineError::cancelled();
        return;
    }
    if (allowedExitCodes.contains(outcome.status)) {
        if (!consumer(StreamItem::exitedWithAllowedNonZero(outcome.status,
                                                           SecretRedactor::redactPatterns(stderrText, secretsToRedact))))
            throw ResticEngineError::cancelled();
        return;
    }
    throw ResticFailureClassification::classifyFailure(outcome.status, stderrText, QString(), repositoryPath,
                                                       secretsToRedact);
}

EventStream<ResticProcessRunner::StreamItem> ResticProcessRunner::streamItems(const QString &executableURL,
                                                                              const QStringList &arguments,
                                                                              const Environment &environment,
                                                                              const std::optional<QString> &repositoryPath,
                                                                              const QSet<qint32> &allowedExitCodes,
                                                                              const QStringList &secretsToRedact) const
{
    return EventStream<StreamItem>::start(
        [runner = *this, executableURL, arguments, environment, repositoryPath, allowedExitCodes,
         secretsToRedact](const EventStream<StreamItem>::Yield &yield, std::stop_token stopToken) {
            runner.streamItems(
                executableURL, arguments, environment, repositoryPath, allowedExitCodes, secretsToRedact,
                [&yield](const StreamItem &item) {
                    yield(item);
                    return true;
                },
                stopToken);
        });
}

void ResticProcessRunner::runToFile(const QString &executableURL,
                                    const QStringList &arguments,
                                    const Environment &environment,
                                    const QString &destinationFileURL,
                                    const std::optional<QString> &repositoryPath,
                                    const QStringList &secretsToRedact,
                                    std::stop_token stopToken) const
{
    // A place the file cannot be written into is the destination's fault, not restic's.
    const QString folderPath = QFileInfo(destinationFileURL).absolutePath();
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(folderPath).toStdString(), made);
    if (made) {
        // Named by the folder that is there: the one that refused the new ones.
        QString existing = folderPath;
        while (!QFileInfo::exists(existing) && existing != QStringLiteral("/"))
            existing = QFileInfo(existing).absolutePath();
        throw ResticEngineError::destinationNotWritable(existing, made.value());
    }

    AtomicFile file;
    if (const int error = file.create(destinationFileURL))
        throw ResticEngineError::destinationNotWritable(folderPath, error);

    // Any way out before the commit removes the temporary file (the AtomicFile goes with it).
    QByteArray stderrBuffer;
    const Outcome outcome = runChild(executableURL, arguments, environment, secretsToRedact, stopToken, file.fd(),
                                     [](QByteArrayView) { return true; }, {}, stderrBuffer, std::nullopt);
    throwIfStopped(outcome, executableURL);
    if (outcome.status != 0) {
        throw ResticFailureClassification::classifyFailure(outcome.status, stderrWithSSHLog(stderrBuffer, environment),
                                                           QString(), repositoryPath, secretsToRedact);
    }
    // The old destination stays whole until the complete, flushed new one takes its place.
    const std::string temporaryPath = file.temporaryPath().toStdString();
    if (const int error = file.commit()) {
        throw std::filesystem::filesystem_error("replace", temporaryPath, QFile::encodeName(destinationFileURL).toStdString(),
                                                std::error_code(error, std::generic_category()));
    }
}

} // namespace halvet
