/*
 * Builds a real in-process coordinator around stores and folders private to the test, and gives
 * tests ways to seed and inspect what it works on. The harness and the coordinator share the same
 * store objects, so a location or plan written through the harness goes into the store the
 * coordinator was given. Sleep inhibitors are counted by asking a mock logind, started at most
 * once per program and shared by the harnesses. Two free functions serve the assertions: one turns
 * a run's events into comparable lines of text, the other polls for a condition.
 */
#include "CoordinatorHarness.h"

#include "DBusMockBus.h"

#include "Persistence/InMemoryProfileStore.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Services/LinuxSystemGuard.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDir>
#include <QSettings>
#include <QCoreApplication>
#include <mutex>
#include <thread>

namespace halvet::test {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");

// A private bus with logind's mock, shared by the test program; nullptr without dbusmock. It is
// shut down with the application object, while everything it needs still exists.
DBusMockBus *logindBus()
{
    // The statics are shared by all harnesses, so the lock covers both the first start and later
    // reads. `tried` is set before the attempt: a failed start is not repeated, and later callers
    // get nullptr at once.
    static std::mutex lock;
    static bool tried = false;
    static DBusMockBus *bus = nullptr;
    std::lock_guard guard(lock);
    if (!tried) {
        tried = true;
        // A bus that fails to start is destroyed at the end of this block, which also ends its
        // daemon. On success release() hands it to the raw static pointer, and the post routine
        // becomes its owner.
        auto made = std::make_unique<DBusMockBus>();
        if (made->isRunning() && made->startTemplate(QStringLiteral("logind"))) {
            bus = made.release();
            qAddPostRoutine([] {
                delete bus;
                bus = nullptr;
            });
        }
    }
    return bus;
}

// The program's user settings go to a private folder, once.
void redirectSettings()
{
    // The static's initializer runs once, even with several threads. The folder object is never
    // deleted, so no destructor removes the folder while settings still point into it.
    static QTemporaryDir *folder = [] {
        auto *dir = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->path());
        return dir;
    }();
    Q_UNUSED(folder);
}

} // namespace

CoordinatorHarness::CoordinatorHarness(std::shared_ptr<BackupEngine> engine, Workspace workspace,
                                       std::shared_ptr<ProfileStoring> profileStore,
                                       std::shared_ptr<InMemoryCredentialStore> credentials,
                                       std::shared_ptr<CredentialStoring> keyring)
    : m_profileStore(std::move(profileStore))
    , m_credentials(std::move(credentials))
    , m_keyring(std::move(keyring))
{
    // This comes before the coordinator is made, because QSettings::setPath() does not affect
    // QSettings objects that already exist.
    redirectSettings();
    // A store passed in wins over the `workspace` argument, which only chooses the kind of store
    // to make when none was given.
    if (!m_profileStore && workspace == Workspace::jsonFile)
        m_profileStore = std::make_shared<JSONFileProfileStore>(workspaceFile());
    else if (!m_profileStore)
        m_profileStore = std::make_shared<InMemoryProfileStore>();
    if (!m_credentials)
        m_credentials = std::make_shared<InMemoryCredentialStore>();
    // Without a separate keyring both pointers name one object, so credentials() shows what the
    // coordinator saves. With one, secrets from addLocation() go to that keyring and credentials()
    // does not see them.
    if (!m_keyring)
        m_keyring = m_credentials;

    // Without the mock, the guard gets a connection name that is not opened here, so it holds a
    // disconnected connection rather than the machine's real system bus.
    DBusMockBus *bus = logindBus();
    const QDBusConnection connection = bus ? bus->connection() : QDBusConnection(QStringLiteral("halvet-no-bus"));
    // An empty folder stands in for the machine's power supplies, so a test's outcome does not
    // depend on whether it runs on a laptop.
    const QString noPowerSupplies = makeFolder(QStringLiteral("power-supply"));
    auto guard = std::make_shared<LinuxSystemGuard>(false, connection, noPowerSupplies,
                                                    makeFolder(QStringLiteral("home")));
    m_cacheGovernor = std::make_shared<FakeCacheGovernor>(cacheDirectory());
    m_coordinator = std::make_unique<InProcessCoordinatorService>(std::move(engine), m_keyring, m_profileStore,
                                                                  m_cacheGovernor, std::move(guard), knownHostsFolder());
}

// Members are destroyed in reverse order of declaration: the harness gives up the coordinator
// first, then the stores, and the scratch folder goes last. Keep m_scratch the first member.
CoordinatorHarness::~CoordinatorHarness() = default;

QString CoordinatorHarness::workspaceFile() const
{
    return m_scratch.filePath(QStringLiteral("config/profiles.json"));
}

QString CoordinatorHarness::knownHostsFolder() const
{
    return m_scratch.filePath(QStringLiteral("config/known_hosts"));
}

QString CoordinatorHarness::cacheDirectory() const
{
    return m_scratch.filePath(QStringLiteral("cache/restic-cache"));
}

QString CoordinatorHarness::makeFolder(const QString &name) const
{
    // mkpath() also succeeds for a folder that exists, so a repeated name returns the same folder
    // with its contents. The constructor already uses "power-supply" and "home".
    const QString path = m_scratch.filePath(QStringLiteral("folders/") + name);
    QDir().mkpath(path);
    return path;
}

RepositoryProfile CoordinatorHarness::addLocation(const QString &name, const RepositoryBackend &backend,
                                                  const std::optional<RepositorySecrets> &secrets)
{
    // With no secrets the profile is stored all the same, which gives a location whose credentials
    // are missing from the keyring. Secrets are filed under the profile's credentialID, not its
    // own id.
    RepositoryProfile profile(QUuid::createUuid(), name, backend, QUuid::createUuid());
    if (secrets)
        m_keyring->saveSecrets(*secrets, profile.credentialID, name);
    // The whole state is loaded, extended and saved back, which keeps earlier entries. Another
    // writer between load and save would lose its change, so seed while no run is changing the
    // workspace.
    PersistedWorkspaceState state = m_profileStore->load();
    state.repositories.append(profile);
    m_profileStore->save(state);
    return profile;
}

BackupPlan CoordinatorHarness::addPlan(const QString &name, const QList<QUuid> &destinations,
                                       const QStringList &sources)
{
    // The destinations are not checked against the stored locations, so a plan may name an unknown
    // one. To vary the guards or retention, change the returned plan and pass it to storePlan().
    BackupPlan plan(QUuid::createUuid(), name, QUuid(), destinations);
    plan.sourcePaths = sources;
    plan.guards.preventSleepDuringBackup = false;
    plan.retentionPreset = RetentionPreset::keepAll;
    PersistedWorkspaceState state = m_profileStore->load();
    state.plans.append(plan);
    m_profileStore->save(state);
    return plan;
}

void CoordinatorHarness::storePlan(const BackupPlan &plan)
{
    // A plan whose id is not stored is not added: the state is then saved back as it was loaded.
    PersistedWorkspaceState state = m_profileStore->load();
    for (BackupPlan &stored : state.plans) {
        if (stored.id == plan.id)
            stored = plan;
    }
    m_profileStore->save(state);
}

std::optional<qsizetype> CoordinatorHarness::heldSleepInhibitors() const
{
    DBusMockBus *bus = logindBus();
    if (!bus)
        return std::nullopt;
    const QDBusMessage reply = bus->call(logindService, logindPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("ListInhibitors"));
    // A failed call gives nullopt, not 0, so a test cannot mistake it for "nothing is held".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The reply is an array of structures with four strings and two unsigned numbers. Each field
    // has to be read in this order to reach the next entry, though only the entries are counted.
    // The count covers all inhibitors on the shared bus, whatever their kind or holder.
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    qsizetype held = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        ++held;
    }
    argument.endArray();
    return held;
}

void CoordinatorHarness::setStoredCacheCap(const QVariant &gigabytes)
{
    // This static method may run before any harness exists. Without the redirect it would write to
    // the user's real settings.
    redirectSettings();
    QSettings settings(QStringLiteral("Halvet"), QStringLiteral("Halvet"));
    if (gigabytes.isValid())
        settings.setValue(InProcessCoordinatorService::cacheCapSettingsKey(), gigabytes);
    else
        settings.remove(InProcessCoordinatorService::cacheCapSettingsKey());
    settings.sync();
}

// The events in a compact form that shows their order and the payloads the rules are about.
QStringList describeEvents(const QList<BackupProgressEvent> &events, const QHash<QUuid, QString> &names)
{
    // Each event adds exactly one line, so indexes in the result match those in `events`. An id
    // missing from `names` gives an empty name: the first of two destinations then reads "started
    // 1/2", with two spaces.
    QStringList lines;
    for (const BackupProgressEvent &event : events) {
        // Absent snapshot ids show as "-", as in "completed Drive -", and missing credentials add
        // a word, as in "failed Drive credentials". An event that no branch knows becomes
        // "unknown" instead of vanishing, so the comparison still notices it.
        if (event.is<BackupProgressEvent::Status>())
            lines << QStringLiteral("status");
        else if (const auto *summary = event.as<BackupProgressEvent::Summary>())
            lines << QStringLiteral("summary ") + summary->event.snapshotID.value_or(QStringLiteral("-"));
        else if (event.is<BackupProgressEvent::CompletedWithWarnings>())
            lines << QStringLiteral("warnings");
        else if (const auto *error = event.as<BackupProgressEvent::Error>())
            lines << QStringLiteral("error ") + error->event.during.value_or(QString());
        else if (const auto *started = event.as<BackupProgressEvent::DestinationStarted>())
            lines << QStringLiteral("started %1 %2/%3").arg(names.value(started->repositoryID)).arg(started->index).arg(started->total);
        else if (const auto *completed = event.as<BackupProgressEvent::DestinationCompleted>())
            lines << QStringLiteral("completed %1 %2").arg(names.value(completed->repositoryID), completed->snapshotID.value_or(QStringLiteral("-")));
        else if (const auto *skipped = event.as<BackupProgressEvent::DestinationSkippedUnmounted>())
            lines << QStringLiteral("skipped ") + names.value(skipped->repositoryID);
        else if (const auto *failed = event.as<BackupProgressEvent::DestinationFailed>())
            lines << QStringLiteral("failed %1%2").arg(names.value(failed->repositoryID), failed->credentialsIncomplete ? QStringLiteral(" credentials") : QString());
        else if (const auto *pruned = event.as<BackupProgressEvent::RetentionPruned>())
            lines << QStringLiteral("pruned %1 -%2 =%3").arg(names.value(pruned->repositoryID)).arg(pruned->removedCount).arg(pruned->keptCount);
        else if (const auto *retrying = event.as<BackupProgressEvent::BackendRetrying>())
            lines << QStringLiteral("retrying ") + retrying->reason;
        else if (event.is<BackupProgressEvent::BackendResumed>())
            lines << QStringLiteral("resumed");
        else if (event.is<BackupProgressEvent::LockWaiting>())
            lines << QStringLiteral("waiting for a lock");
        else if (event.is<BackupProgressEvent::StaleLockRemoved>())
            lines << QStringLiteral("stale lock removed");
        else if (const auto *retention = event.as<BackupProgressEvent::RetentionStarted>())
            lines << QStringLiteral("retention ") + names.value(retention->repositoryID);
        else if (const auto *skipped = event.as<BackupProgressEvent::RetentionSkipped>())
            lines << QStringLiteral("retention skipped ") + names.value(skipped->repositoryID);
        else
            lines << QStringLiteral("unknown");
    }
    return lines;
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero. With the default 10000 ms and 5 ms sleeps that makes at most about 2000 tries.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // This blocks the thread without running its event loop. A condition that needs events
        // delivered to this thread calls for waitUntil() instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace halvet::test
