/*
 * Runs a host-key scan on a worker thread and hands its answer to the handler. start() numbers
 * each probe and gives the worker copies of what it needs, so the worker reads no member of this
 * object. The answer is posted back to finish(), which compares its number with the current one
 * before it calls the handler.
 */
#include "SSHHostKeyProbe.h"

#include "Engine/ResticEngineError.h"
#include "Engine/SSHHostKeyScanner.h"
#include "Storage/SFTPBackendConfig.h"
#include "Storage/SSHKnownHostsFile.h"

#include <QPointer>
#include <utility>

namespace halvet {

namespace {

// What went wrong with the host-key scan, naming the program that ran: the engine's error texts
// name restic, which plays no part here.
QString keyscanFailure(const ResticEngineError &error)
{
    switch (error.kind()) {
    case ResticEngineError::Kind::commandFailed: {
        // ssh-keyscan repeats its complaint (an unknown host) once per key type asked for.
        QStringList lines = error.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.trimmed();
        // Trimming has to come first: it turns blank lines into empty ones and makes repeats
        // equal. With exit status 1, "no route" printed twice becomes "ssh-keyscan exited with
        // status 1: no route".
        lines.removeAll(QString());
        lines.removeDuplicates();
        const QString message = lines.join(QLatin1Char('\n'));
        return QStringLiteral("ssh-keyscan exited with status ") + QString::number(error.exitStatus())
            + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    }
    case ResticEngineError::Kind::processLaunchFailed:
        return QStringLiteral("Failed to launch ssh-keyscan: ") + error.message();
    default:
        return error.description();
    }
}

} // namespace

SSHHostKeyProbe::Scanner SSHHostKeyProbe::systemScanner()
{
    return [](const QString &host, int port, std::stop_token stopToken) {
        return SSHHostKeyScanner::scanHostKeys(host, port, std::move(stopToken));
    };
}

SSHHostKeyProbe::SSHHostKeyProbe(AnswerHandler onAnswer, Scanner scanner, QObject *parent)
    : QObject(parent)
    , m_onAnswer(std::move(onAnswer))
    , m_scanner(std::move(scanner))
{
}

// Members are destroyed in reverse order of declaration, so m_workers goes first, while the others
// still exist.
SSHHostKeyProbe::~SSHHostKeyProbe() = default;

void SSHHostKeyProbe::start(const QString &host, int port)
{
    m_running = true;
    // If the first probe has number 1 and a second start makes it 2, a late answer carrying 1 is
    // dropped in finish().
    const quint64 generation = ++m_generation;
    m_stop.request_stop();
    // A stop request cannot be taken back, so the new scan needs a fresh source; with the old one
    // it would begin already stopped.
    m_stop = std::stop_source();
    const auto scan = [guard = QPointer<SSHHostKeyProbe>(this), generation, host, port,
                       scanner = m_scanner](std::stop_token stopToken) {
        Answer answer;
        try {
            answer.scan = scanner(host, port, stopToken);
        } catch (const ResticEngineError &error) {
            answer.failure = keyscanFailure(error);
        } catch (const std::exception &error) {
            answer.failure = QString::fromUtf8(error.what());
        }
        // Keys are read only from a scan that did not throw, while the host pattern is filled in
        // either way.
        if (!answer.failure)
            answer.hostKeys = SSHKnownHostsFile::hostKeysFromScan(answer.scan);
        answer.hostPattern = SSHKnownHostsFile::hostPattern(SFTPBackendConfig::normalizedHost(host), port);
        WorkerThreads::post(guard, [generation, answer](SSHHostKeyProbe &self) { self.finish(generation, answer); });
    };
    m_workers.start(scan, m_stop.get_token());
}

bool SSHHostKeyProbe::stop()
{
    // A stop request cannot recall an answer already posted; the new number makes finish() drop
    // it.
    ++m_generation;
    m_stop.request_stop();
    return std::exchange(m_running, false);
}

void SSHHostKeyProbe::finish(quint64 generation, const Answer &answer)
{
    // A probe that was stopped, or that another replaced, answers nothing.
    if (generation != m_generation || !m_running)
        return;
    // Cleared before the handler runs, so that a handler that starts another probe does not have
    // its running state overwritten.
    m_running = false;
    m_onAnswer(answer);
}

} // namespace halvet
