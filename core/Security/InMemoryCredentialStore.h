#pragma once

#include "Security/CredentialStoring.h"

#include <QHash>
#include <mutex>

namespace halvet {

// The credential store's contract kept in memory (labels are not kept). Thread-safe.
class InMemoryCredentialStore : public CredentialStoring
{
public:
    explicit InMemoryCredentialStore(QHash<QUuid, RepositorySecrets> initial = {});

    void saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label) override;
    RepositorySecrets loadSecrets(const QUuid &identifier) override;
    void deleteSecrets(const QUuid &identifier) override;
    bool hasSecrets(const QUuid &identifier) override;

private:
    std::mutex m_lock;
    QHash<QUuid, RepositorySecrets> m_items;
};

} // namespace halvet
