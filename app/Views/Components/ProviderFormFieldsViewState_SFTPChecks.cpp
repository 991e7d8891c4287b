/*
 * Finds the first problem in the draft's SFTP fields and words it in the form's language; an empty
 * string means none was found. The server's fields are checked before the login's, so one message
 * shows at a time. The rules themselves lie in SFTPBackendConfig::validationError: each check
 * gives it fixed values for the fields it does not test and reacts only to the error kinds of its
 * own field.
 */
#include "ProviderFormFieldsViewState.h"

#include "Storage/SFTPBackendConfig.h"

#include <QRegularExpression>

namespace halvet {

namespace {

// Whether ssh takes the login name as typed; a blank one is merely incomplete.
bool isSafeLoginName(const QString &user)
{
    // Host and port are fixed, so the user is the only input that varies. Other kinds of error
    // count as passing here.
    const std::optional<SFTPConfigError> problem = SFTPBackendConfig::validationError(QStringLiteral("localhost"), 22, user);
    return !problem || problem->kind() != SFTPConfigError::Kind::unsafeUsername;
}

// Whether ssh takes the key path as typed: the key login's path, when one is typed.
bool isUsableKeyPath(const ProviderFormDraft &draft)
{
    const QString keyPath = draft.sftpKeyPath.trimmed();
    // A path left over from key login is ignored once another method is chosen, so a hidden field
    // cannot block the form.
    if (draft.sftpAuthMethod != SFTPAuthMethod::sshKey || keyPath.isEmpty())
        return true;
    const std::optional<SFTPConfigError> problem =
        SFTPBackendConfig::validationError(QStringLiteral("localhost"), 22, QStringLiteral("user"), keyPath);
    return !problem || problem->kind() != SFTPConfigError::Kind::unsupportedIdentityFilePath;
}

} // namespace

QString ProviderFormFieldsViewState::sftpProblem() const
{
    const QString serverProblem = sftpServerProblem();
    return serverProblem.isEmpty() ? sftpLoginProblem() : serverProblem;
}

QString ProviderFormFieldsViewState::sftpServerProblem() const
{
    const QString host = m_draft.sftpHost.trimmed();
    // Tested before the port so that "ann@nas:22", which has both faults, gets the hint about the
    // user name first.
    if (host.contains(QLatin1Char('@')))
        return localized("主机里不写用户名：请把用户名填在「用户名」中。", "The host takes no user name: put the user name in 'User'.");
    // One colon followed by digits is a port; an IPv6 address has at least two colons.
    static const QRegularExpression hostAndPort(QRegularExpression::anchoredPattern(QStringLiteral("[^:\\[\\]]+:[0-9]+")));
    // The whole text must match: "nas:2222" does, while "fe80::1" does not, since a second colon
    // follows the first. Brackets are excluded too, so "[::1]:22" goes on to the general host
    // check.
    if (hostAndPort.match(host).hasMatch())
        return localized("主机里不写端口：请把端口填在「端口」中。", "The host takes no port: put the port in 'Port'.");
    // A blank host is passed over as not yet filled in. The empty user given to the validator may
    // bring an error of its own, which is why only the two host kinds are read.
    if (!host.isEmpty()) {
        const std::optional<SFTPConfigError> hostProblem = SFTPBackendConfig::validationError(m_draft.sftpHost, 22, QString());
        if (hostProblem && hostProblem->kind() == SFTPConfigError::Kind::unsafeHost)
            return localized("主机不能以「-」开头，也不能包含空格或控制字符。",
                             "The host must not begin with '-' or contain spaces or control characters.");
        if (hostProblem && hostProblem->kind() == SFTPConfigError::Kind::invalidHost)
            return localized("主机只能是主机名（字母、数字、「-」、「.」和「_」）或 IP 地址。",
                             "The host must be a host name (letters, digits, '-', '.' and '_') or an IP address.");
    }
    // Checked even while the host is blank, so a bad port shows before a server is named.
    if (!m_draft.resolvedSFTPPort())
        return localized("端口必须是 1 到 65535 之间的数字。", "The port must be a number from 1 to 65535.");
    return {};
}

QString ProviderFormFieldsViewState::sftpLoginProblem() const
{
    // The name is tested first, so a bad key path shows only once the name passes.
    if (!isSafeLoginName(m_draft.sftpUser))
        return localized("登录名不能以「-」开头，也不能包含空格或控制字符。",
                         "The login name must not begin with '-' or contain spaces or control characters.");
    if (!isUsableKeyPath(m_draft))
        return localized("私钥路径无法传给 ssh：不能同时包含单引号和双引号，也不能以反斜杠结尾。",
                         "The private key path cannot be passed to ssh: it must not hold both a single and a double "
                         "quote, nor end with a backslash.");
    return {};
}

} // namespace halvet
