/*
 * Describes a credential-store failure as a kind plus the data belonging to it. New errors come
 * from the four named factories, because the constructor that takes raw fields is private. Callers
 * branch on kind() and read only the fields that kind fills.
 */
#pragma once

#include <QString>
#include <QUuid>
#include <exception>
#include <string>

namespace halvet {

// Failure of a credential store.
class CredentialStoreError : public std::exception
{
public:
    enum class Kind {
        itemNotFound,    // identifier
        keychainFailure, // status, message
        encodingFailed,
        decodingFailed,
    };

    static CredentialStoreError itemNotFound(const QUuid &identifier);
    static CredentialStoreError keychainFailure(qint32 status, const QString &message);
    static CredentialStoreError encodingFailed();
    static CredentialStoreError decodingFailed();

    Kind kind() const { return m_kind; }
    QUuid identifier() const { return m_identifier; }
    qint32 status() const { return m_status; }
    QString message() const { return m_message; }

    QString description() const;
    // The pointer refers to m_what and is valid only while this object lives.
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const CredentialStoreError &other) const;

    // A credential identifier as the store writes it: 36 characters, upper-case hex, hyphens.
    static QString canonicalText(const QUuid &identifier);

private:
    CredentialStoreError(Kind kind, QUuid identifier, qint32 status, QString message);

    Kind m_kind;
    QUuid m_identifier;
    qint32 m_status = 0;
    QString m_message;
    // Must stay the last member: it is initialised from description(), which reads the ones above.
    std::string m_what;
};

} // namespace halvet
