/*
 * Each call passes through calls first; a save or load then throws the failure set for it, if any,
 * before the in-memory store is touched, so a failed save stores nothing.
 */
#include "FakeCredentialStore.h"

namespace halvet::test {

void FakeCredentialStore::saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label)
{
    calls.pass();
    if (saveFailure)
        throw *saveFailure;
    InMemoryCredentialStore::saveSecrets(secrets, identifier, label);
}

RepositorySecrets FakeCredentialStore::loadSecrets(const QUuid &identifier)
{
    calls.pass();
    if (loadFailure)
        throw *loadFailure;
    return InMemoryCredentialStore::loadSecrets(identifier);
}

void FakeCredentialStore::deleteSecrets(const QUuid &identifier)
{
    calls.pass();
    InMemoryCredentialStore::deleteSecrets(identifier);
}

} // namespace halvet::test
