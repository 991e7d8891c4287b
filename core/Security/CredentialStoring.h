#pragma once

#include "Storage/RepositorySecrets.h"

#include <QString>
#include <QUuid>

namespace halvet {

// Where each storage location keeps its secrets, one item per credential identifier.
// Failures are CredentialStoreError.
class CredentialStoring
{
public:
    virtual ~CredentialStoring() = default;

    // Adds the item or replaces its label and secrets.
    virtual void saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label) = 0;
    // Throws itemNotFound when there is no item.
    virtual RepositorySecrets loadSecrets(const QUuid &identifier) = 0;
    // Deleting a missing item succeeds.
    virtual void deleteSecrets(const QUuid &identifier) = 0;
    // Whether an item exists (its data is not checked); never fails.
    virtual bool hasSecrets(const QUuid &identifier) = 0;
    // The process is on its way out: reads that wait for the store, and every later read, fail at
    // once instead of waiting. A store that never waits does nothing.
    virtual void abandonPendingReads() {}
};

} // namespace halvet
