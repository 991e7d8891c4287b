// libsecret (through gio) declares members named "signals", which Qt defines as a macro: its
// header comes first, before any Qt header.
#include <libsecret/secret.h>

#include "SecretServiceCredentialStore.h"

#include "Platform/AppIdentity.h"
#include "Security/CredentialStoreError.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace halvet {
namespace {

const SecretSchema kSchema = {
    "app.halvet.Halvet.Credentials",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SecretSchemaAttributeType(0)},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// What one keyring request came back with.
struct Outcome
{
    bool failed = false;
    qint32 status = 0;
    QString message;
    bool found = false;  // lookup, clear, search: whether an item was there
    QByteArray data;     // lookup: the secret
};

Outcome failure(qint32 status, const QString &message)
{
    Outcome outcome;
    outcome.failed = true;
    outcome.status = status;
    outcome.message = message;
    return outcome;
}

Outcome failure(GError *error)
{
    Outcome outcome = failure(error->code, QString::fromUtf8(error->message));
    if (outcome.message.isEmpty())
        outcome.message = QStringLiteral("OSStatus %1").arg(error->code);
    g_error_free(error);
    return outcome;
}

Outcome timedOut(std::chrono::milliseconds timeout)
{
    return failure(SecretServiceCredentialStore::kStatusTimedOut,
                   QStringLiteral("The keyring did not answer within %1 seconds. It may be locked and waiting to be "
                                  "unlocked.")
                       .arg(double(timeout.count()) / 1000.0));
}

// The keyring items that a request of this process is working on. libsecret cannot take back a
// request it has sent: after the caller stopped waiting, the keyring may still carry it out
// (when an unlock prompt is answered, say). Such a request keeps its item busy until it ends,
// and a later request on the item starts only after it, so the keyring sees them in order.
class BusyItems
{
public:
    // Waits until the item is free and takes it; false when the deadline passes or `giveUp`
    // answers true first (it is asked again on every wake()).
    bool take(const QByteArray &item, std::chrono::steady_clock::time_point deadline,
              const std::function<bool()> &giveUp)
    {
        std::unique_lock guard(m_lock);
        bool gaveUp = false;
        const bool free = m_changed.wait_until(guard, deadline, [&] {
            gaveUp = giveUp && giveUp();
            return gaveUp || !m_busy.contains(item);
        });
        if (!free || gaveUp)
            return false;
        m_busy.insert(item);
        return true;
    }

    // Makes every waiting take() ask its `giveUp` again.
    void wake()
    {
        {
            const std::lock_guard guard(m_lock);
        }
        m_changed.notify_all();
    }

    void free(const QByteArray &item)
    {
        {
            const std::lock_guard guard(m_lock);
            m_busy.remove(item);
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    QSet<QByteArray> m_busy;
};

BusyItems &busyItems()
{
    // Never destroyed: a request the caller gave up on may still end after main() returned.
    static BusyItems *const items = new BusyItems;
    return *items;
}

// One keyring request on an item.
struct Request
{
    QByteArray item; // service and account
    std::function<Outcome(GCancellable *)> work;
    // Whether the request changes the keyring. A read that the caller gave up on is cancelled;
    // a change is left to end, since the keyring may carry it out anyway.
    bool changesKeyring = false;
    // Undoes the change when it succeeded after the caller was told that it failed.
    std::function<void()> undo;
};

// One request that a caller waits for.
struct Waiting
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    Outcome outcome;
    GCancellable *cancellable = g_cancellable_new();
    ~Waiting() { g_object_unref(cancellable); }
};

Outcome abandonedRead()
{
    return failure(SecretServiceCredentialStore::kStatusAbandoned,
                   QStringLiteral("The keyring read was abandoned: Halvet is quitting."));
}

} // namespace

struct SecretServiceCredentialStore::Readers
{
    std::mutex lock;
    bool abandoned = false;
    QList<std::weak_ptr<Waiting>> waiting;

    bool isAbandoned()
    {
        const std::lock_guard guard(lock);
        return abandoned;
    }
};

namespace {

using Readers = SecretServiceCredentialStore::Readers;

// Runs one blocking libsecret request on its own thread and waits at most `timeout` for it,
// counting the wait for an earlier request on the same item. On time-out the caller gets a
// failure; the request goes on as Request describes. A read (given its store's `readers`) also
// ends when the store abandons its reads.
Outcome runBounded(Request request, std::chrono::milliseconds timeout, Readers *readers = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (readers && readers->isAbandoned())
        return abandonedRead();
    const std::function<bool()> giveUp = readers ? std::function<bool()>([readers] { return readers->isAbandoned(); })
                                                 : std::function<bool()>();
    if (!busyItems().take(request.item, deadline, giveUp))
        return readers && readers->isAbandoned() ? abandonedRead() : timedOut(timeout);

    using Shared = Waiting;
    const auto shared = std::make_shared<Shared>();
    if (readers) {
        const std::lock_guard guard(readers->lock);
        readers->waiting.removeIf([](const std::weak_ptr<Waiting> &entry) { return entry.expired(); });
        readers->waiting.append(shared);
    }
    const QByteArray item = request.item;
    const bool cancelWhenAbandoned = !request.changesKeyring;
    try {
        std::thread([shared, request = std::move(request)] {
            const Outcome outcome = request.work(shared->cancellable);
            bool abandoned = false;
            {
                const std::lock_guard guard(shared->lock);
                shared->outcome = outcome;
                shared->done = true;
                abandoned = shared->abandoned;
            }
            shared->finished.notify_all();
            if (abandoned && !outcome.failed && request.undo)
                request.undo();
            busyItems().free(request.item);
        }).detach();
    } catch (const std::system_error &) {
        busyItems().free(item);
        return failure(SecretServiceCredentialStore::kStatusUnavailable,
                       QStringLiteral("Cannot start a keyring request."));
    }

    std::unique_lock guard(shared->lock);
    const auto quitting = [readers] { return readers && readers->isAbandoned(); };
    if (shared->finished.wait_until(guard, deadline, [&] { return shared->done || quitting(); }) && shared->done)
        return shared->outcome;
    shared->abandoned = true;
    guard.unlock();
    if (cancelWhenAbandoned)
        g_cancellable_cancel(shared->cancellable);
    return quitting() ? abandonedRead() : timedOut(timeout);
}

QByteArray itemKey(const QByteArray &service, const QByteArray &account)
{
    return service + '\0' + account;
}

[[noreturn]] void throwFailure(const Outcome &outcome)
{
    throw CredentialStoreError::keychainFailure(outcome.status, outcome.message);
}

// Stores the secret in the default collection; an item with the same attributes is replaced, not
// duplicated.
Outcome storeItem(const QByteArray &service, const QByteArray &account, const QByteArray &label,
                  const QByteArray &secret, GCancellable *cancellable)
{
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.constData(),
                                                              value, cancellable, &error, "service", service.constData(),
                                                              "account", account.constData(), nullptr);
    secret_value_unref(value);
    if (!stored) {
        return error ? failure(error)
                     : failure(SecretServiceCredentialStore::kStatusUnavailable,
                               QStringLiteral("The keyring refused the item."));
    }
    return Outcome{};
}

// An item as it was before a save replaced it.
struct PreviousItem
{
    bool searched = false; // whether the keyring told if the item existed
    bool existed = false;
    QByteArray label;
    std::optional<QByteArray> secret; // nothing when the item could not be read (locked)

    ~PreviousItem()
    {
        if (secret)
            secret->fill('\0');
    }
};

// Reads the item, unlocking it as a lookup does. A failure leaves `previous` unsearched; the
// save goes on and meets the keyring's own refusal, if any.
void readPreviousItem(const QByteArray &service, const QByteArray &account, GCancellable *cancellable,
                      PreviousItem &previous)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(&kSchema, SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                               cancellable, &error, "service", service.constData(), "account",
                                               account.constData(), nullptr);
    if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return;
    }
    previous.searched = true;
    previous.existed = items != nullptr;
    if (items && SECRET_IS_ITEM(items->data)) {
        SecretItem *item = SECRET_ITEM(items->data);
        gchar *label = secret_item_get_label(item);
        previous.label = QByteArray(label);
        g_free(label);
        if (SecretValue *value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            previous.secret = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString serviceName, std::chrono::milliseconds timeout)
    : m_serviceName(std::move(serviceName))
    , m_timeout(timeout)
    , m_readers(std::make_shared<Readers>())
{
}

void SecretServiceCredentialStore::abandonPendingReads()
{
    QList<std::shared_ptr<Waiting>> waiting;
    {
        const std::lock_guard guard(m_readers->lock);
        m_readers->abandoned = true;
        for (const std::weak_ptr<Waiting> &entry : std::as_const(m_readers->waiting)) {
            if (std::shared_ptr<Waiting> request = entry.lock())
                waiting.append(std::move(request));
        }
        m_readers->waiting.clear();
    }
    // Each waiting caller looks at the flag again: under its request's lock, so none misses it.
    for (const std::shared_ptr<Waiting> &request : std::as_const(waiting)) {
        {
            const std::lock_guard guard(request->lock);
        }
        request->finished.notify_all();
    }
    busyItems().wake();
}

QString SecretServiceCredentialStore::defaultServiceName()
{
    return AppIdentity::bundleIdentifier() + QStringLiteral(".credentials");
}

void SecretServiceCredentialStore::saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier,
                                               const QString &label)
{
    const QByteArray json = secrets.toJson();
    if (json.isEmpty())
        throw CredentialStoreError::encodingFailed();
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();
    const QByteArray itemLabel = (AppIdentity::productName() + QStringLiteral(" — ") + label).toUtf8();

    // What the item held before, read in the same request just before the store, so that a
    // store the caller saw fail can be taken back.
    const auto previous = std::make_shared<PreviousItem>();
    Request request;
    request.item = itemKey(service, account);
    request.changesKeyring = true;
    request.work = [service, account, itemLabel, json, previous](GCancellable *cancellable) {
        readPreviousItem(service, account, cancellable, *previous);
        return storeItem(service, account, itemLabel, json, cancellable);
    };
    // The caller was told that the save failed and relies on the item it had before: a replaced
    // item gets its label and secret back, a new item goes again. When the item existed but
    // could not be read (it was locked), the new secrets stay: removing them would leave the
    // location with no secrets at all.
    request.undo = [service, account, previous] {
        if (!previous->searched)
            return;
        if (!previous->existed) {
            GError *error = nullptr;
            secret_password_clear_sync(&kSchema, nullptr, &error, "service", service.constData(), "account",
                                       account.constData(), nullptr);
            if (error)
                g_error_free(error);
        } else if (previous->secret) {
            storeItem(service, account, previous->label, *previous->secret, nullptr);
        }
    };
    const Outcome outcome = runBounded(std::move(request), m_timeout);
    if (outcome.failed)
        throwFailure(outcome);
}

RepositorySecrets SecretServiceCredentialStore::loadSecrets(const QUuid &identifier)
{
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();

    Request request;
    request.item = itemKey(service, account);
    request.work = [service, account](GCancellable *cancellable) {
        GError *error = nullptr;
        SecretValue *value = secret_password_lookup_binary_sync(&kSchema, cancellable, &error, "service",
                                                                service.constData(), "account",
                                                                account.constData(), nullptr);
        if (error)
            return failure(error);
        Outcome result;
        if (value) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            result.found = true;
            result.data = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
            return result;
        }
        // No secret: either there is no item, or it is locked and was not unlocked (the
        // unlock prompt was dismissed or could not be shown). The latter is no "not found".
        GList *items = secret_password_search_sync(&kSchema, SECRET_SEARCH_NONE, cancellable, &error, "service",
                                                   service.constData(), "account", account.constData(), nullptr);
        bool locked = false;
        for (GList *item = items; item; item = item->next) {
            if (SECRET_IS_ITEM(item->data) && secret_item_get_locked(SECRET_ITEM(item->data)))
                locked = true;
        }
        g_list_free_full(items, g_object_unref);
        if (error)
            return failure(error);
        if (locked)
            return failure(SECRET_ERROR_IS_LOCKED, QStringLiteral("Cannot get secret of a locked object"));
        return result;
    };
    Outcome outcome = runBounded(std::move(request), m_timeout, m_readers.get());
    if (outcome.failed)
        throwFailure(outcome);
    if (!outcome.found)
        throw CredentialStoreError::itemNotFound(identifier);
    const std::optional<RepositorySecrets> secrets = RepositorySecrets::fromJson(outcome.data);
    outcome.data.fill('\0');
    if (!secrets)
        throw CredentialStoreError::decodingFailed();
    return *secrets;
}

void SecretServiceCredentialStore::deleteSecrets(const QUuid &identifier)
{
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();

    Request request;
    request.item = itemKey(service, account);
    request.changesKeyring = true;
    request.work = [service, account](GCancellable *cancellable) {
        GError *error = nullptr;
        // Returns FALSE without an error when there was nothing to delete.
        secret_password_clear_sync(&kSchema, cancellable, &error, "service", service.constData(), "account",
                                   account.constData(), nullptr);
        return error ? failure(error) : Outcome{};
    };
    const Outcome outcome = runBounded(std::move(request), m_timeout);
    if (outcome.failed)
        throwFailure(outcome);
}

bool SecretServiceCredentialStore::hasSecrets(const QUuid &identifier)
{
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();

    Request request;
    request.item = itemKey(service, account);
    request.work = [service, account](GCancellable *cancellable) {
        GError *error = nullptr;
        GList *items = secret_password_search_sync(&kSchema, SECRET_SEARCH_NONE, cancellable, &error, "service",
                                                   service.constData(), "account", account.constData(), nullptr);
        if (error) {
            g_list_free_full(items, g_object_unref);
            return failure(error);
        }
        Outcome result;
        result.found = items != nullptr;
        g_list_free_full(items, g_object_unref);
        return result;
    };
    const Outcome outcome = runBounded(std::move(request), m_timeout, m_readers.get());
    return !outcome.failed && outcome.found;
}

} // namespace halvet
