// libsecret (through gio) declares members named "signals", which Qt defines as a macro: its
// header comes first, before any Qt header.
#include <libsecret/secret.h>

#include "SecretServiceCredentialStore.h"

#include "Platform/AppIdentity.h"
#include "Security/CredentialStoreError.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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

// Runs one blocking libsecret request on its own thread and waits at most `timeout` for it. On
// time-out the request is cancelled and left to finish on its own; the caller gets a failure.
Outcome runBounded(std::function<Outcome(GCancellable *)> work, std::chrono::milliseconds timeout)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        Outcome outcome;
        GCancellable *cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    const auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, work = std::move(work)] {
            Outcome outcome = work(shared->cancellable);
            {
                const std::lock_guard guard(shared->lock);
                shared->outcome = std::move(outcome);
                shared->done = true;
            }
            shared->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return failure(SecretServiceCredentialStore::kStatusUnavailable,
                       QStringLiteral("Cannot start a keyring request."));
    }

    std::unique_lock guard(shared->lock);
    if (shared->finished.wait_for(guard, timeout, [&shared] { return shared->done; }))
        return shared->outcome;
    guard.unlock();
    g_cancellable_cancel(shared->cancellable);
    return failure(SecretServiceCredentialStore::kStatusTimedOut,
                   QStringLiteral("The keyring did not answer within %1 seconds. It may be locked and waiting to be "
                                  "unlocked.")
                       .arg(double(timeout.count()) / 1000.0));
}

[[noreturn]] void throwFailure(const Outcome &outcome)
{
    throw CredentialStoreError::keychainFailure(outcome.status, outcome.message);
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString serviceName, std::chrono::milliseconds timeout)
    : m_serviceName(std::move(serviceName))
    , m_timeout(timeout)
{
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

    const Outcome outcome = runBounded(
        [service, account, itemLabel, json](GCancellable *cancellable) {
            SecretValue *value = secret_value_new(json.constData(), json.size(), "text/plain");
            GError *error = nullptr;
            // An item with the same attributes is replaced, not duplicated.
            const gboolean stored = secret_password_store_binary_sync(
                &kSchema, SECRET_COLLECTION_DEFAULT, itemLabel.constData(), value, cancellable, &error, "service",
                service.constData(), "account", account.constData(), nullptr);
            secret_value_unref(value);
            if (!stored)
                return error ? failure(error) : failure(kStatusUnavailable, QStringLiteral("The keyring refused the item."));
            return Outcome{};
        },
        m_timeout);
    if (outcome.failed)
        throwFailure(outcome);
}

RepositorySecrets SecretServiceCredentialStore::loadSecrets(const QUuid &identifier)
{
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();

    Outcome outcome = runBounded(
        [service, account](GCancellable *cancellable) {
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
        },
        m_timeout);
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

    const Outcome outcome = runBounded(
        [service, account](GCancellable *cancellable) {
            GError *error = nullptr;
            // Returns FALSE without an error when there was nothing to delete.
            secret_password_clear_sync(&kSchema, cancellable, &error, "service", service.constData(), "account",
                                       account.constData(), nullptr);
            return error ? failure(error) : Outcome{};
        },
        m_timeout);
    if (outcome.failed)
        throwFailure(outcome);
}

bool SecretServiceCredentialStore::hasSecrets(const QUuid &identifier)
{
    const QByteArray service = m_serviceName.toUtf8();
    const QByteArray account = CredentialStoreError::canonicalText(identifier).toUtf8();

    const Outcome outcome = runBounded(
        [service, account](GCancellable *cancellable) {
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
        },
        m_timeout);
    return !outcome.failed && outcome.found;
}

} // namespace halvet
