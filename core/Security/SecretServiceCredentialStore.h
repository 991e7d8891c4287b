#pragma once

#include "Security/CredentialStoring.h"

#include <QString>
#include <chrono>
#include <memory>

namespace halvet {

// The credential store on the desktop keyring (the freedesktop Secret Service, through
// libsecret): one item per credential identifier with the attributes "service" (the store's
// service name) and "account" (the identifier's upper-case text), the label
// "Halvet — <label>" and the secrets' JSON as the secret. Saving replaces an existing item.
//
// A keyring call can wait for an unlock prompt; every call is bounded by `timeout` and then
// fails with keychainFailure rather than hanging. The keyring may still carry out a save or a
// delete after that: later calls on the same item wait for it (within their own bound), and a
// save that succeeds late is undone, so that an item stays as the callers were told: a replaced
// item gets its previous label and secret back, a new one is removed.
//
// abandonPendingReads() (the application quitting) ends every read that waits for the keyring at
// once, and every later read, with kStatusAbandoned; saves and deletes keep their bound.
class SecretServiceCredentialStore : public CredentialStoring
{
public:
    // Status codes of failures that are not the keyring's own.
    static constexpr qint32 kStatusTimedOut = -1;
    static constexpr qint32 kStatusUnavailable = -2;
    static constexpr qint32 kStatusAbandoned = -3;

    explicit SecretServiceCredentialStore(QString serviceName = defaultServiceName(),
                                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The application's service name: the bundle identifier followed by ".credentials".
    static QString defaultServiceName();

    QString serviceName() const { return m_serviceName; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    void saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label) override;
    RepositorySecrets loadSecrets(const QUuid &identifier) override;
    void deleteSecrets(const QUuid &identifier) override;
    bool hasSecrets(const QUuid &identifier) override;
    void abandonPendingReads() override;

    // The reads waiting for the keyring and whether they were abandoned.
    struct Readers;

private:
    QString m_serviceName;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Readers> m_readers;
};

} // namespace halvet
