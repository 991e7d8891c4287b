#include "SSHLoginKey.h"

#include "Engine/ResticEngineError.h"
#include "Platform/SystemProgram.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace halvet {

namespace {

// A private key file is small; anything larger is not one.
constexpr qint64 maximumKeyFileSize = 64 * 1024;

// Reads the length-prefixed strings of SSH's wire format.
class WireReader
{
public:
    explicit WireReader(const QByteArray &data)
        : m_data(data)
    {
    }

    std::optional<QByteArray> string()
    {
        if (m_data.size() - m_offset < 4)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(m_data.constData() + m_offset);
        m_offset += 4;
        if (length > static_cast<quint32>(m_data.size() - m_offset))
            return std::nullopt;
        const QByteArray value = m_data.mid(m_offset, static_cast<qsizetype>(length));
        m_offset += static_cast<qsizetype>(length);
        return value;
    }

    std::optional<quint32> number()
    {
        if (m_data.size() - m_offset < 4)
            return std::nullopt;
        const quint32 value = qFromBigEndian<quint32>(m_data.constData() + m_offset);
        m_offset += 4;
        return value;
    }

    void skip(qsizetype count) { m_offset += count; }

private:
    const QByteArray &m_data;
    qsizetype m_offset = 0;
};

// The base64 body between a PEM-style armour's first "-----BEGIN" line and its "-----END" line,
// without the header lines of the older PEM form ("Proc-Type: …").
QByteArray armouredBody(const QList<QByteArray> &lines)
{
    QByteArray body;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines.at(index).trimmed();
        if (line.startsWith("-----END"))
            break;
        if (!line.contains(':'))
            body += line;
    }
    return body;
}

// The key blob of a public key line ("ssh-ed25519 AAAA… comment").
QByteArray blobOfPublicKeyLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(fields.at(1), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace

std::optional<SSHLoginKey> SSHLoginKey::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumKeyFileSize)
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QByteArray armour = lines.first().trimmed();
    SSHLoginKey key;

    if (armour == "-----BEGIN OPENSSH PRIVATE KEY-----") {
        const auto decoded = QByteArray::fromBase64Encoding(armouredBody(lines), QByteArray::AbortOnBase64DecodingErrors);
        static const QByteArray magic("openssh-key-v1", 15); // with its terminating zero
        if (!decoded || !decoded.decoded.startsWith(magic))
            return std::nullopt;
        WireReader reader(decoded.decoded);
        reader.skip(magic.size());
        const std::optional<QByteArray> cipher = reader.string();
        const std::optional<QByteArray> kdf = reader.string();
        const std::optional<QByteArray> kdfOptions = reader.string();
        const std::optional<quint32> count = reader.number();
        if (!cipher || !kdf || !kdfOptions || !count)
            return std::nullopt;
        key.m_passphraseProtected = *cipher != "none";
        if (*count >= 1)
            key.m_publicKeyBlob = reader.string().value_or(QByteArray());
        return key;
    }

    if (armour == "-----BEGIN ENCRYPTED PRIVATE KEY-----") {
        key.m_passphraseProtected = true;
    } else if (armour.startsWith("-----BEGIN ") && armour.endsWith(" PRIVATE KEY-----")) {
        key.m_passphraseProtected = std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            return line.trimmed().startsWith("Proc-Type:") && line.contains("ENCRYPTED");
        });
    } else {
        return std::nullopt;
    }
    QFile publicFile(path + QStringLiteral(".pub"));
    if (publicFile.open(QIODevice::ReadOnly) && publicFile.size() <= maximumKeyFileSize)
        key.m_publicKeyBlob = blobOfPublicKeyLine(publicFile.readLine());
    return key;
}

bool SSHLoginKey::isHeldByAgent(const ResticProcessRunner &runner, std::stop_token stopToken) const
{
    if (qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK"))
        return false;
    // Status 1: the agent holds no key; 2: no agent answers.
    ResticProcessRunner::CommandOutput listed;
    try {
        listed = runner.run(SystemProgram::path(QStringLiteral("ssh-add")), {QStringLiteral("-L")}, {}, std::nullopt,
                            {0, 1, 2}, {}, 10.0, stopToken);
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::cancelled)
            throw;
        return false;
    }
    if (listed.exitCode != 0)
        return false;
    for (const QByteArray &line : listed.stdout.split('\n')) {
        const QByteArray blob = blobOfPublicKeyLine(line);
        if (!blob.isEmpty() && (m_publicKeyBlob.isEmpty() || blob == m_publicKeyBlob))
            return true;
    }
    return false;
}

} // namespace halvet
