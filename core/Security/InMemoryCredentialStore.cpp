/*
 * Keeps credentials in a hash keyed by identifier, with one mutex held for the whole of each
 * operation.
 */
#include "InMemoryCredentialStore.h"

#include "Security/CredentialStoreError.h"

namespace halvet {

InMemoryCredentialStore::InMemoryCredentialStore(QHash<QUuid, RepositorySecrets> initial)
    : m_items(std::move(initial))
{
}

void InMemoryCredentialStore::saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &)
{
    const std::lock_guard guard(m_lock);
    m_items.insert(identifier, secrets);
}

RepositorySecrets InMemoryCredentialStore::loadSecrets(const QUuid &identifier)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_items.constFind(identifier);
    if (found == m_items.constEnd())
        throw CredentialStoreError::itemNotFound(identifier);
    // The copy is made while the lock is still held, so a later save or delete does not affect
    // what the caller received.
    return *found;
}

void InMemoryCredentialStore::deleteSecrets(const QUuid &identifier)
{
    const std::lock_guard guard(m_lock);
    // Removing an absent key does nothing, which meets the rule that deleting a missing item
    // succeeds.
    m_items.remove(identifier);
}

bool InMemoryCredentialStore::hasSecrets(const QUuid &identifier)
{
    const std::lock_guard guard(m_lock);
    return m_items.contains(identifier);
}

} // namespace halvet
