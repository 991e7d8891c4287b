/*
 * Builds credential-store errors and their readable texts. Each factory fills in only the data its
 * kind carries and leaves the rest empty or zero. The constructor renders the text once, so what()
 * can later return it without allocating.
 */
#include "CredentialStoreError.h"

namespace halvet {

CredentialStoreError::CredentialStoreError(Kind kind, QUuid identifier, qint32 status, QString message)
    : m_kind(kind)
    , m_identifier(identifier)
    , m_status(status)
    , m_message(std::move(message))
    , m_what(description().toStdString())
{
}

CredentialStoreError CredentialStoreError::itemNotFound(const QUuid &identifier)
{
    return {Kind::itemNotFound, identifier, 0, {}};
}

CredentialStoreError CredentialStoreError::keychainFailure(qint32 status, const QString &message)
{
    return {Kind::keychainFailure, {}, status, message};
}

CredentialStoreError CredentialStoreError::encodingFailed()
{
    return {Kind::encodingFailed, {}, 0, {}};
}

CredentialStoreError CredentialStoreError::decodingFailed()
{
    return {Kind::decodingFailed, {}, 0, {}};
}

QString CredentialStoreError::canonicalText(const QUuid &identifier)
{
    // QUuid prints lower-case hex, hence the upper-casing.
    return identifier.toString(QUuid::WithoutBraces).toUpper();
}

QString CredentialStoreError::description() const
{
    switch (m_kind) {
    case Kind::itemNotFound:
        return QStringLiteral("Credentials not found in keyring for ID %1.").arg(canonicalText(m_identifier));
    case Kind::keychainFailure:
        // The message is inserted last, so a "%1" inside it is not taken for a placeholder.
        return QStringLiteral("Linux keyring error (%1): %2").arg(m_status).arg(m_message);
    case Kind::encodingFailed:
        return QStringLiteral("Failed to encode credentials for keyring storage.");
    case Kind::decodingFailed:
        return QStringLiteral("Failed to decode credentials stored in keyring.");
    }
    return {};
}

bool CredentialStoreError::operator==(const CredentialStoreError &other) const
{
    // m_what is left out because it is derived entirely from these four members.
    return m_kind == other.m_kind && m_identifier == other.m_identifier && m_status == other.m_status
           && m_message == other.m_message;
}

} // namespace halvet
