#include "SSHHostKeyScanner.h"

#include "Engine/StrictUtf8.h"
#include "Platform/SystemProgram.h"
#include "Storage/SFTPBackendConfig.h"

namespace halvet {

QString SSHHostKeyScanner::keyscanProgram()
{
    return SystemProgram::path(QStringLiteral("ssh-keyscan"));
}

QString SSHHostKeyScanner::scanHostKeys(const QString &host, int port, std::stop_token stopToken)
{
    return scanHostKeys(host, port, ResticProcessRunner(), keyscanProgram(), std::move(stopToken));
}

QString SSHHostKeyScanner::scanHostKeys(const QString &host, int port, const ResticProcessRunner &runner,
                                        const QString &keyscanProgram, std::stop_token stopToken)
{
    const QString cleanHost = SFTPBackendConfig::normalizedHost(host);
    if (cleanHost.isEmpty())
        return {};

    // "--" keeps a host that begins with "-" from being read as an option.
    const QStringList arguments{QStringLiteral("-T"), QStringLiteral("8"), QStringLiteral("-p"), QString::number(port),
                                QStringLiteral("-t"), QStringLiteral("ed25519,ecdsa,rsa"), QStringLiteral("--"), cleanHost};
    const ResticProcessRunner::CommandOutput output =
        runner.run(keyscanProgram, arguments, {}, std::nullopt, {0}, {}, 12.0, std::move(stopToken));
    return decodeUtf8OrEmpty(output.stdout).trimmed();
}

} // namespace halvet
