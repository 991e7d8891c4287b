#pragma once

#include "Coordinator/InProcessCoordinatorService.h"
#include "Engine/EventStream.h"
#include "Persistence/ProfileStoring.h"
#include "Security/InMemoryCredentialStore.h"
#include "Support/FakeCacheGovernor.h"

#include <QTemporaryDir>
#include <QVariant>
#include <chrono>
#include <gtest/gtest.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace halvet::test {

// One coordinator for a test, built from the engine under test, an in-memory keyring, a
// workspace (in memory, or in a real workspace file), restic's cache in a private folder (kept by
// the real cache governor, behind a fake that can hold or fail its calls) and a
// system guard whose sleep inhibitors go to a test logind on a private bus (when python3-dbusmock
// is installed). The user settings of the whole test program live in a private folder.
class CoordinatorHarness
{
public:
    enum class Workspace { inMemory, jsonFile };

    // A given store replaces the one the harness would make. A given `keyring` is the store the
    // coordinator (and addLocation()) uses in place of the in-memory one.
    explicit CoordinatorHarness(std::shared_ptr<BackupEngine> engine, Workspace workspace = Workspace::inMemory,
                                std::shared_ptr<ProfileStoring> profileStore = {},
                                std::shared_ptr<InMemoryCredentialStore> credentials = {},
                                std::shared_ptr<CredentialStoring> keyring = {});
    ~CoordinatorHarness();

    InProcessCoordinatorService &coordinator() { return *m_coordinator; }
    ProfileStoring &profileStore() { return *m_profileStore; }
    InMemoryCredentialStore &credentials() { return *m_credentials; }
    FakeCacheGovernor &cacheGovernor() { return *m_cacheGovernor; }
    PersistedWorkspaceState workspace() { return m_profileStore->load(); }
    // The workspace file (Workspace::jsonFile only).
    QString workspaceFile() const;
    QString cacheDirectory() const;
    // Where the coordinator writes the known-hosts files that pin SFTP host keys.
    QString knownHostsFolder() const;
    // A new empty folder inside the harness's scratch folder.
    QString makeFolder(const QString &name) const;

    // Stores a location straight into the workspace and its secrets (when given) in the keyring.
    RepositoryProfile addLocation(const QString &name, const RepositoryBackend &backend,
                                  const std::optional<RepositorySecrets> &secrets);
    // Stores a plan backing `sources` up to `destinations`, keeping all snapshots, without the
    // sleep guard.
    BackupPlan addPlan(const QString &name, const QList<QUuid> &destinations, const QStringList &sources);
    // Replaces the stored plan with the same id.
    void storePlan(const BackupPlan &plan);

    // Sleep inhibitors held now on the test logind; nullopt when there is no test logind.
    std::optional<qsizetype> heldSleepInhibitors() const;

    // "halvet.cacheCapGB" in the test program's private settings (an invalid value removes it).
    static void setStoredCacheCap(const QVariant &gigabytes);

    // Everything a stream delivers until it ends, and how it ended.
    template <typename T>
    struct Drained
    {
        QList<T> events;
        std::exception_ptr error; // null when the stream ended normally
    };
    // Pulls every event; a stop of `bound` cancels the stream (its ending is then collected too).
    template <typename T>
    static Drained<T> drain(EventStream<T> &stream, std::stop_token bound = {})
    {
        Drained<T> drained;
        try {
            while (std::optional<T> event = stream.next(bound))
                drained.events.append(std::move(*event));
        } catch (...) {
            drained.error = std::current_exception();
        }
        return drained;
    }

private:
    QTemporaryDir m_scratch;
    std::shared_ptr<ProfileStoring> m_profileStore;
    std::shared_ptr<InMemoryCredentialStore> m_credentials;
    std::shared_ptr<CredentialStoring> m_keyring;
    std::shared_ptr<FakeCacheGovernor> m_cacheGovernor;
    std::unique_ptr<InProcessCoordinatorService> m_coordinator;
};

// The events of a backup run in a compact form that shows their order and the payloads the
// coordinator's rules are about ("started Drive 2/2", "summary <id>", "pruned Drive -1 =3", ...);
// locations are named through `names`.
QStringList describeEvents(const QList<BackupProgressEvent> &events, const QHash<QUuid, QString> &names);

// Polls until the condition holds or the limit has passed; whether it held.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The error of type E that `call` throws; nullopt (and a test failure) when it throws nothing or
// something else.
template <typename E, typename Call>
std::optional<E> errorOf(Call call)
{
    try {
        call();
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error thrown";
    return std::nullopt;
}

// The exception as E, or nullopt.
template <typename E>
std::optional<E> errorAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &typed) {
        return typed;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace halvet::test
