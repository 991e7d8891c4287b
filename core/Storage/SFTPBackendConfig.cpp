#include "SFTPBackendConfig.h"

#include "Storage/BackendJsonReader.h"
#include "Storage/ResticURLPath.h"
#include "Storage/TildeExpansion.h"

#include <QHashFunctions>
#include <algorithm>

namespace halvet {
namespace {

std::optional<QString> trimmedPath(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return path->trimmed();
}

// ssh takes the host (first argument) and the login name as they are; a leading "-" would make
// either an option, and whitespace or control characters have no place in them.
bool isSafeSSHWord(const QString &text)
{
    if (text.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A host name (labels of letters and digits of any script, "-", "_" and ".") or an IPv6 address
// literal (hex digits, ":" and "." for an embedded IPv4 address, optionally "%" and a zone).
// Anything else would change how restic reads the address ("h/x" ends the host, "#", "?" and
// "@" start other parts of it).
bool isHostText(const QString &host)
{
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 address has two colons at least; "name:port" is no host.
        if (host.count(QLatin1Char(':')) < 2)
            return false;
        const qsizetype percent = host.indexOf(QLatin1Char('%'));
        const QStringView address = QStringView(host).first(percent < 0 ? host.size() : percent);
        const bool addressOk = std::all_of(address.begin(), address.end(), [](QChar c) {
            return isHexDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.');
        });
        if (!addressOk)
            return false;
        if (percent < 0)
            return true;
        const QStringView zone = QStringView(host).sliced(percent + 1);
        return !zone.isEmpty() && std::all_of(zone.begin(), zone.end(), [](QChar c) {
            return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char('.')
                   || c == QLatin1Char('_') || c == QLatin1Char('~');
        });
    }
    return std::all_of(host.cbegin(), host.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
               || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
    });
}

// Characters that restic's splitter of "sftp.args" treats specially outside quotes.
bool needsQuoting(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\');
    });
}

// Whether every occurrence of the quote character follows a backslash: restic's splitter then
// keeps it as text inside a quoted field.
bool everyQuoteEscaped(const QString &text, QChar quote)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == quote && (i == 0 || text.at(i - 1) != QLatin1Char('\\')))
            return false;
    }
    return true;
}

// The known-hosts option. ssh splits the value of UserKnownHostsFile into several files at
// blanks and honours quotes and backslash escapes in it. A path without a single quote is put in
// double quotes (backslashes and double quotes escaped); one with a single quote is written with
// every blank, quote and backslash escaped instead, so that it contains no bare quote at all.
std::optional<QString> knownHostsOption(const QString &path)
{
    QString escaped;
    if (!path.contains(QLatin1Char('\''))) {
        escaped = path;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QStringLiteral("UserKnownHostsFile=\"") + escaped + QLatin1Char('"');
    }
    // ssh has no escape for a tab, and a trailing backslash would hide the closing quote from
    // restic's splitter.
    if (path.contains(QLatin1Char('\t')) || path.endsWith(QLatin1Char('\\')))
        return std::nullopt;
    for (const QChar c : path) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char(' '))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QStringLiteral("UserKnownHostsFile=") + escaped;
}

const QString kHost = QStringLiteral("host");
const QString kPort = QStringLiteral("port");
const QString kUsername = QStringLiteral("username");
const QString kRemotePath = QStringLiteral("remotePath");
const QString kAuthMethod = QStringLiteral("authMethod");
const QString kIdentityFilePath = QStringLiteral("identityFilePath");
const QString kKnownHostsFilePath = QStringLiteral("knownHostsFilePath");
const QString kConnections = QStringLiteral("connections");

} // namespace

SFTPBackendConfig::SFTPBackendConfig(const QString &host, int port, const QString &username,
                                     const QString &remotePath, SFTPAuthMethod authMethod,
                                     const std::optional<QString> &identityFilePath,
                                     const std::optional<QString> &knownHostsFilePath, int connections)
    : host(normalizedHost(host))
    , port(port)
    , username(username.trimmed())
    , remotePath(remotePath.trimmed())
    , authMethod(authMethod)
    , identityFilePath(trimmedPath(identityFilePath))
    , knownHostsFilePath(trimmedPath(knownHostsFilePath))
    , connections(std::clamp(connections, 1, 32))
{
    validate();
}

std::optional<SFTPConfigError> SFTPBackendConfig::validationError(const QString &host, int port, const QString &username,
                                                                  const std::optional<QString> &identityFilePath,
                                                                  const std::optional<QString> &knownHostsFilePath)
{
    return problemWith(normalizedHost(host), port, username.trimmed(), trimmedPath(identityFilePath),
                       trimmedPath(knownHostsFilePath));
}

void SFTPBackendConfig::validate() const
{
    if (auto error = problemWith(host, port, username, identityFilePath, knownHostsFilePath))
        throw *error;
}

std::optional<SFTPConfigError> SFTPBackendConfig::problemWith(const QString &host, int port, const QString &username,
                                                              const std::optional<QString> &identityFilePath,
                                                              const std::optional<QString> &knownHostsFilePath)
{
    if (!isSafeSSHWord(host))
        return SFTPConfigError(SFTPConfigError::Kind::unsafeHost, host);
    if (!isHostText(host))
        return SFTPConfigError(SFTPConfigError::Kind::invalidHost, host);
    if (port < 1 || port > 65535)
        return SFTPConfigError(SFTPConfigError::Kind::invalidPort, QString::number(port));
    if (!isSafeSSHWord(username))
        return SFTPConfigError(SFTPConfigError::Kind::unsafeUsername, username);
    if (identityFilePath && !identityFilePath->isEmpty() && !quoteSSHArg(TildeExpansion::expand(*identityFilePath)))
        return SFTPConfigError(SFTPConfigError::Kind::unsupportedIdentityFilePath, *identityFilePath);
    if (knownHostsFilePath && !knownHostsFilePath->isEmpty()) {
        const auto option = knownHostsOption(TildeExpansion::expand(*knownHostsFilePath));
        if (!option || !quoteSSHArg(*option))
            return SFTPConfigError(SFTPConfigError::Kind::unsupportedKnownHostsFilePath, *knownHostsFilePath);
    }
    return std::nullopt;
}

QString SFTPBackendConfig::normalizedHost(const QString &host)
{
    // Normalising a normalised host changes nothing: a host read from the workspace file is
    // normalised again, and a file loaded and saved must stay the file that was loaded. So the
    // inside of the brackets is trimmed too, and a pair holding another bracket stays (it is no
    // host either way).
    const QString trimmed = host.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return trimmed;
    const QStringView inside = QStringView(trimmed).sliced(1, trimmed.size() - 2);
    if (inside.contains(QLatin1Char('[')) || inside.contains(QLatin1Char(']')))
        return trimmed;
    return inside.trimmed().toString();
}

QString SFTPBackendConfig::encodeUserInfo(const QString &username)
{
    QString encoded;
    encoded.reserve(username.size());
    for (const QChar c : username) {
        switch (c.unicode()) {
        case ' ':
            encoded += QLatin1String("%20");
            break;
        case '%':
            encoded += QLatin1String("%25");
            break;
        case '/':
            encoded += QLatin1String("%2F");
            break;
        case ':':
            encoded += QLatin1String("%3A");
            break;
        case '@':
            encoded += QLatin1String("%40");
            break;
        case '#':
            encoded += QLatin1String("%23");
            break;
        case '?':
            encoded += QLatin1String("%3F");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

QString SFTPBackendConfig::resticURI() const
{
    validate();
    const bool bracketed = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    // In an address "%" starts an escape: the zone of an IPv6 address is written "%25" + zone.
    const QString hostPart = bracketed ? QLatin1Char('[') + QString(host).replace(QLatin1Char('%'), QLatin1String("%25")) + QLatin1Char(']')
                                       : host;
    return QStringLiteral("sftp://") + encodeUserInfo(username) + QLatin1Char('@') + hostPart + QLatin1Char(':')
           + QString::number(port) + QLatin1Char('/') + ResticURLPath::encode(remotePath.trimmed());
}

std::optional<QString> SFTPBackendConfig::quoteSSHArg(const QString &argument)
{
    if (!needsQuoting(argument))
        return argument;
    // Inside quotes restic's splitter takes a backslash as hiding the next quote character, so a
    // trailing backslash would swallow the closing quote. It has no other escapes: a text is
    // wrapped in the quote character that it does not hold unescaped.
    if (argument.endsWith(QLatin1Char('\\')))
        return std::nullopt;
    if (everyQuoteEscaped(argument, QLatin1Char('\'')))
        return QLatin1Char('\'') + argument + QLatin1Char('\'');
    if (everyQuoteEscaped(argument, QLatin1Char('"')))
        return QLatin1Char('"') + argument + QLatin1Char('"');
    return std::nullopt;
}

QStringList SFTPBackendConfig::extendedOptions(const std::optional<QString> &sshLogFile) const
{
    validate();
    QStringList arguments;
    if (authMethod == SFTPAuthMethod::password) {
        arguments << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=yes") << QStringLiteral("-o")
                  << QStringLiteral("NumberOfPasswordPrompts=1") << QStringLiteral("-o")
                  << QStringLiteral("PubkeyAuthentication=no");
    } else {
        // BatchMode alone would leave the host-key decision to the user's ssh configuration,
        // where "StrictHostKeyChecking no" or "accept-new" would let an unknown key through.
        arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes") << QStringLiteral("-o")
                  << QStringLiteral("StrictHostKeyChecking=yes");
    }
    arguments << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=15") << QStringLiteral("-o")
              << QStringLiteral("ServerAliveInterval=30");

    // validate() has made sure that both quotings below succeed.
    if (authMethod == SFTPAuthMethod::sshKey && identityFilePath && !identityFilePath->isEmpty()) {
        arguments << QStringLiteral("-i") << quoteSSHArg(TildeExpansion::expand(*identityFilePath)).value_or(QString())
                  << QStringLiteral("-o") << QStringLiteral("IdentitiesOnly=yes");
    }
    if (knownHostsFilePath && !knownHostsFilePath->isEmpty()) {
        const auto option = knownHostsOption(TildeExpansion::expand(*knownHostsFilePath));
        arguments << QStringLiteral("-o") << quoteSSHArg(option.value_or(QString())).value_or(QString())
                  << QStringLiteral("-o") << QStringLiteral("GlobalKnownHostsFile=/dev/null");
    }
    if (sshLogFile) {
        if (const std::optional<QString> quoted = quoteSSHArg(*sshLogFile))
            arguments << QStringLiteral("-E") << *quoted;
    }
    return {QStringLiteral("sftp.connections=") + QString::number(connections),
            QStringLiteral("sftp.args=") + arguments.join(QLatin1Char(' '))};
}

QJsonObject SFTPBackendConfig::toJson() const
{
    QJsonObject object;
    object.insert(kHost, host);
    object.insert(kPort, port);
    object.insert(kUsername, username);
    object.insert(kRemotePath, remotePath);
    object.insert(kAuthMethod, rawValue(authMethod));
    if (identityFilePath)
        object.insert(kIdentityFilePath, *identityFilePath);
    if (knownHostsFilePath)
        object.insert(kKnownHostsFilePath, *knownHostsFilePath);
    object.insert(kConnections, connections);
    return object;
}

SFTPBackendConfig SFTPBackendConfig::fromJson(const QJsonValue &value)
{
    const BackendJsonReader reader(value);
    SFTPBackendConfig config;
    config.host = normalizedHost(reader.requiredString(kHost));
    config.port = reader.optionalInt(kPort).value_or(22);
    config.username = reader.requiredString(kUsername);
    config.remotePath = reader.requiredString(kRemotePath);
    if (const auto raw = reader.optionalString(kAuthMethod))
        config.authMethod = BackendJsonReader::enumeration(kAuthMethod, *raw, sftpAuthMethodFromRaw, "SFTPAuthMethod");
    config.identityFilePath = reader.optionalString(kIdentityFilePath);
    config.knownHostsFilePath = reader.optionalString(kKnownHostsFilePath);
    config.connections = reader.optionalInt(kConnections).value_or(5);
    // A host or login name that cannot reach ssh safely is kept as stored: refusing it here would
    // refuse the whole workspace file. resticURI() and extendedOptions() refuse it before any
    // command is built, so the location fails when it is used and can be corrected.
    return config;
}

size_t qHash(const SFTPBackendConfig &config, size_t seed)
{
    return qHashMulti(seed, config.host, config.port, config.username, config.remotePath,
                      static_cast<int>(config.authMethod), config.identityFilePath.value_or(QString()),
                      config.identityFilePath.has_value(), config.knownHostsFilePath.value_or(QString()),
                      config.knownHostsFilePath.has_value(), config.connections, config.pinnedHostKeys);
}

} // namespace halvet
