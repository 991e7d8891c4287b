/*
 * Gates the wizard's key step and exports a recovery kit for a repository that has not been
 * created yet. The kit is put together from the provider form's draft, the key draft and the
 * restic version last read by the system status. The export is a coroutine that fixes the payload
 * first, waits for the file to be written, and then confirms the key only if the key draft still
 * holds the one in the payload. Changes in the key draft are passed on as this object's own
 * signal.
 */
#include "OnboardingKeyStepState.h"

#include "Views/Components/ProviderFormFieldsViewState.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"

#include <QFileInfo>

namespace halvet {

namespace {

using P = StorageProviderPreset;

} // namespace

OnboardingKeyStepState::OnboardingKeyStepState(const SettingsModel &settings, const SystemStatusModel &systemStatus,
                                               ActivityFeed &activity, LocationOperations &locations, KeyDraft *key,
                                               const ProviderFormFieldsViewState *form, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_systemStatus(systemStatus)
    , m_activity(activity)
    , m_locations(locations)
    , m_key(key)
    , m_form(form)
{
    // The export notice names the kit of the old key.
    m_key->setOnKeyChange([this] { m_exportNotice.reset(); });
    // The button and validity properties are computed from the key draft on each read, so QML
    // learns of a new value only through this forwarded signal.
    connect(m_key, &KeyDraft::changed, this, &OnboardingKeyStepState::changed);
}

AppLanguage OnboardingKeyStepState::language() const
{
    return m_settings.appLanguage();
}

bool OnboardingKeyStepState::customExportEnabled() const
{
    // Trimming serves the test alone: a passphrase of spaces counts as blank, but the stored key
    // is left as typed.
    return !m_key->masterKey().trimmed().isEmpty();
}

bool OnboardingKeyStepState::isValid() const
{
    return m_key->isComplete();
}

RecoveryKitPayload OnboardingKeyStepState::draftRecoveryKitPayload() const
{
    const ProviderFormDraft &draft = m_form->draft();
    const RepositoryBackend backend = draft.buildBackend();
    RecoveryKitPayload payload;
    payload.repositoryName = draft.resolvedDisplayName(language());
    payload.resticRepositoryURI = backend.resticURI();
    payload.masterKey = m_key->activeKey();
    // The hint stays unset, rather than empty, when no access key ID is typed; the region below
    // follows the same rule.
    if (!draft.accessKeyID.isEmpty())
        payload.s3AccessKeyIDHint = draft.accessKeyID;
    switch (backend.kind()) {
    case RepositoryBackend::Kind::local:
        payload.providerName = displayName(P::local);
        break;
    case RepositoryBackend::Kind::sftp:
        payload.providerName = displayName(P::sftp);
        break;
    case RepositoryBackend::Kind::s3: {
        // The dereference relies on the backend holding an S3 configuration whenever its kind is
        // s3. The preset inside it tells the S3 providers apart, so a Cloudflare R2 location is
        // named as such.
        const S3BackendConfig &config = *backend.s3Config();
        payload.providerName = displayName(config.preset);
        if (!config.region.isEmpty())
            payload.s3Region = config.region;
        payload.s3BucketLookup = config.bucketLookup;
        break;
    }
    }
    // What is known of the restic program, never a version it might not be.
    const std::optional<EngineBinaryInfo> info = m_systemStatus.binaryInfo();
    payload.resticVersion = info && !info->version.isEmpty() ? info->version : QStringLiteral("unknown");
    payload.generatedAt = QDateTime::currentDateTimeUtc();
    return payload;
}

void OnboardingKeyStepState::exportDraftRecoveryKitPDF()
{
    // A second press while a kit is being written is ignored; the flag is raised and lowered in
    // the coroutine.
    if (m_isExporting)
        return;
    runDraftRecoveryKitExport().detach();
}

AsyncTask<> OnboardingKeyStepState::runDraftRecoveryKitExport()
{
    // The wizard may be closed while the export waits. The pointer turns null when this object is
    // destroyed, so after the wait members are reached only through it.
    const QPointer<OnboardingKeyStepState> self(this);
    std::optional<RecoveryKitPayload> payload;
    try {
        payload = draftRecoveryKitPayload();
    } catch (...) {
        m_activity.reportError(std::current_exception());
        co_return;
    }
    // Raised only once the payload exists, so the early return after a failed build cannot leave
    // the export locked.
    m_isExporting = true;
    const std::optional<QString> written = co_await m_locations.exportDraftRecoveryKitWithPanel(*payload);
    if (!self)
        co_return;
    self->m_isExporting = false;
    // With no file written the key stays unconfirmed by this run. No signal is due, because the
    // exporting flag is not exposed to QML.
    if (!written)
        co_return;
    // The confirmation and the notice hold only for the key the kit was written with.
    if (self->m_key->activeKey() == payload->masterKey) {
        self->m_key->setConfirmed(true);
        self->m_exportNotice = localized(self->language(), QStringLiteral("✓ 已导出恢复文档 PDF 至 "),
                                         QStringLiteral("✓ Exported Recovery Kit PDF to "))
            + QFileInfo(*written).fileName();
    }
    emit self->changed();
}

} // namespace halvet
