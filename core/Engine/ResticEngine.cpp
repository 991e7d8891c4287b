#include "ResticEngine.h"

#include "ResticEngine_Frame.h"
#include "ResticJSONStreamParser.h"

#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The engine's construction and the executable's report. Every operation runs in the frame of
// ResticEngine_Frame.cpp; the operations themselves live in the ResticEngine_*.cpp files by concern.

namespace halvet {

namespace {

// What the executable report learns from the file itself.
struct ExecutableFacts
{
    QString sha256;
    QStringList architectures;
    qint64 fileSizeBytes = 0;
    std::optional<QString> recordedSHA256;
};

// Hashes and inspects the executable on a thread of its own at low priority; the caller waits.
ExecutableFacts inspectExecutable(const QString &path)
{
    auto job = std::async(std::launch::async, [path] {
        // Linux gives each thread its own nice value: only this job runs at utility priority.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        ExecutableFacts facts;
        facts.sha256 = ResticBinaryLocator::sha256Hex(path);
        facts.architectures = ResticBinaryLocator::elfArchitectures(path);
        facts.fileSizeBytes = static_cast<qint64>(std::filesystem::file_size(path.toStdString()));
        facts.recordedSHA256 = ResticBinaryLocator::recordedSHA256(path);
        return facts;
    });
    return job.get();
}

} // namespace

ResticEngine::ResticEngine(std::optional<QString> binaryURL, ResticProcessRunner runner,
                           std::optional<QString> applicationDirPath)
    : m_locator(std::move(binaryURL))
    , m_runner(std::move(runner))
    , m_applicationDirPath(std::move(applicationDirPath))
{
}

QString ResticEngine::license()
{
    return QStringLiteral("BSD-2-Clause");
}

QString ResticEngine::cryptoSuite()
{
    return QStringLiteral("AES-256-CTR + Poly1305-AES + scrypt");
}

QString ResticEngine::transportSecurity()
{
    return QStringLiteral("TLS 1.3 Hybrid PQ (X25519MLKEM768)");
}

QUrl ResticEngine::sourceURL()
{
    return QUrl(QStringLiteral("https://github.com/restic/restic"));
}

QString ResticEngine::verifyStuckRequestTimeout()
{
    return QStringLiteral("12s");
}

double ResticEngine::verifyTimeoutSeconds()
{
    return 18.0;
}

EngineBinaryInfo ResticEngine::binaryInfo(std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    // The file is hashed before it is run: a run that changes the file cannot make it pass for
    // the one installed.
    const ExecutableFacts facts = inspectExecutable(executable);
    const auto output = m_runner.run(executable, {QStringLiteral("version"), QStringLiteral("--json")}, {},
                                     std::nullopt, engine::onlySuccess, {}, std::nullopt, stopToken);
    const ResticVersionInfo version = ResticJSONStreamParser::parseVersion(output.stdout);
    return EngineBinaryInfo{executable,
                            version.version,
                            version.goVersion,
                            facts.sha256,
                            facts.architectures,
                            facts.fileSizeBytes,
                            license(),
                            cryptoSuite(),
                            transportSecurity(),
                            sourceURL(),
                            facts.recordedSHA256};
}

} // namespace halvet
