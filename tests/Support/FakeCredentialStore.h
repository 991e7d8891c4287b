#pragma once

#include "Security/CredentialStoreError.h"
#include "Security/InMemoryCredentialStore.h"
#include "Support/CallHold.h"

#include <optional>

namespace halvet::test {

// The in-memory keyring with the ways a real one misbehaves: calls that take their time (a
// prompt waiting for the user: hold `calls`) and reads or writes that fail. Set the failures
// while no call runs.
class FakeCredentialStore : public InMemoryCredentialStore
{
public:
    void saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label) override;
    RepositorySecrets loadSecrets(const QUuid &identifier) override;
    void deleteSecrets(const QUuid &identifier) override;

    CallHold calls;
    std::optional<CredentialStoreError> loadFailure;
    std::optional<CredentialStoreError> saveFailure;
};

} // namespace halvet::test
