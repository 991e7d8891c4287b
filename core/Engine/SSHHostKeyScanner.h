#pragma once

#include "Engine/ResticProcessRunner.h"

#include <QString>
#include <stop_token>

namespace halvet {

// Asks an SSH server for its public host keys with the system's ssh-keyscan, through the
// process runner. The provider form shows what it returns; empty text means no key was found.
class SSHHostKeyScanner
{
public:
    SSHHostKeyScanner() = delete;

    // The host is trimmed and loses enclosing brackets; an empty host returns empty text without
    // starting anything. Otherwise runs ssh-keyscan -T 8 -p <port> -t ed25519,ecdsa,rsa -- <host>
    // with a 12 second limit and returns its standard output, trimmed (empty when it is not valid
    // UTF-8). Throws ResticEngineError: processLaunchFailed, timedOut(12), cancelled, or the
    // classified failure of a non-zero exit status.
    static QString scanHostKeys(const QString &host, int port, std::stop_token stopToken = {});

    // The same with another runner or program (tests).
    static QString scanHostKeys(const QString &host, int port, const ResticProcessRunner &runner,
                                const QString &keyscanProgram, std::stop_token stopToken = {});

    // "/usr/bin/ssh-keyscan", or where the search path has it when it is not there.
    static QString keyscanProgram();
};

} // namespace halvet
