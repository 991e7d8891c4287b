/*
 * Runs the wizard's location step on top of a form draft and a key draft. An edit to either stops
 * a running connection test whose values no longer match, and a form edit also drops the last
 * outcome. The test is a coroutine tagged with a generation, and its result counts as good or bad
 * depending on whether the key draft is importing. A recovery kit enters the same state by another
 * path, filling the form first and the key after it.
 */
#include "OnboardingLocationStepState.h"

#include "ViewModels/LocationOperations.h"
#include "ViewModels/SettingsModel.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ProviderTiles.h"

#include "Engine/NestedRepositoryFolders.h"

namespace halvet {

namespace {

using P = StorageProviderPreset;

} // namespace

OnboardingLocationStepState::OnboardingLocationStepState(const SettingsModel &settings, LocationOperations &locations,
                                                         KeyDraft *key, PathProbeCache &pathProbes, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_locations(locations)
    , m_key(key)
    , m_pathProbes(pathProbes)
    , m_form(new ProviderFormFieldsViewState(this))
{
    m_form->setLanguage(language());
    ProviderFormDraft draft;
    draft.applyDefaults(P::cloudflareR2, language());
    // The initial draft is set before the signals below are connected, so this first fill does not
    // run formChanged on a half-built object.
    m_form->setInitialDraft(draft);
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &OnboardingLocationStepState::formChanged);
    // A key edit stops a test that was started with another key but, unlike a form edit, leaves a
    // finished outcome standing.
    connect(m_key, &KeyDraft::changed, this, [this] {
        if (m_test.stopUnlessTesting(testSubject()))
            emit changed();
    });
    connect(m_form, &ProviderFormFieldsViewState::changed, this, &OnboardingLocationStepState::changed);
    // Where the links of the folder and of the sources lead comes in from the disk.
    connect(&m_pathProbes, &PathProbeCache::updated, this, &OnboardingLocationStepState::updateLocalPathWarning);
    // The folder warning is handed to the form as finished text, so it has to be built again in
    // the new language.
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, [this] {
        m_form->setLanguage(language());
        updateLocalPathWarning();
        emit changed();
    });
}

OnboardingLocationStepState::~OnboardingLocationStepState()
{
    // A probe that still returns after this finds its guarded pointer null and writes nothing.
    m_test.stop();
}

AppLanguage OnboardingLocationStepState::language() const
{
    return m_settings.appLanguage();
}

QVariantList OnboardingLocationStepState::tiles() const
{
    return ProviderTiles::list(m_form->draft().preset, language(), true);
}

void OnboardingLocationStepState::pickPreset(const QString &presetRaw)
{
    // An unknown preset name leaves the form and the test outcome untouched.
    const std::optional<P> preset = storageProviderPresetFromRaw(presetRaw);
    if (!preset)
        return;
    m_form->resetForPreset(*preset);
    // Cleared here too, so the old outcome goes whether or not the reset reports a changed draft.
    clearTestOutcome();
}

bool OnboardingLocationStepState::connectionValid() const
{
    return m_form->draft().isConnectionValid(false);
}

// MARK: Connection test

void OnboardingLocationStepState::setBackedUpSources(std::function<QStringList()> sources)
{
    // The function is kept and called again at later warning updates, so whatever it captures must
    // stay valid as long as this object may call it.
    m_backedUpSources = std::move(sources);
    updateLocalPathWarning();
}

void OnboardingLocationStepState::backedUpSourcesChanged()
{
    updateLocalPathWarning();
}

void OnboardingLocationStepState::updateLocalPathWarning()
{
    const ProviderFormDraft &draft = m_form->draft();
    std::optional<QString> source;
    // The sources are asked for only when a local folder is typed and the function has been set.
    // In the other cases the optional stays empty and the form receives an empty string, which
    // replaces an earlier warning. A folder under a ticked ~/Documents, for instance, gets a
    // warning that names that source.
    if (draft.preset == P::local && !draft.localPath.isEmpty() && m_backedUpSources)
        source = NestedRepositoryFolders::containingSource(draft.localPath, m_backedUpSources(), m_pathProbes.realPathProbe());
    m_form->setLocalPathWarning(
        source ? localized(language(),
                           QStringLiteral("此文件夹位于首个计划备份的「%1」之内：备份时将跳过仓库所在的文件夹。").arg(*source),
                           QStringLiteral("This folder lies inside '%1', which the first plan backs up: its backups "
                                          "leave the repository's folder out.")
                               .arg(*source))
               : QString());
}

void OnboardingLocationStepState::formChanged()
{
    updateLocalPathWarning();
    // Stopping needs its own signal: clearTestOutcome returns silently when no earlier outcome is
    // stored, and the view would go on showing a running test.
    if (m_test.stopUnlessTesting(testSubject()))
        emit changed();
    clearTestOutcome();
}

std::optional<LocationConnectionTest::Subject> OnboardingLocationStepState::testSubject() const
{
    // The active key belongs to the subject, which is why key edits as well as form edits are
    // compared with the running test.
    return LocationConnectionTest::subjectOf(m_form->draft(), m_key->activeKey());
}

void OnboardingLocationStepState::clearTestOutcome()
{
    // Form edits arrive here one after another; with nothing to clear, no signal is sent.
    if (!m_testVerified && !m_testStatusMessage && !m_testError)
        return;
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError.reset();
    emit changed();
}

QString OnboardingLocationStepState::verificationText() const
{
    if (m_testVerified)
        return m_testStatusMessage.value_or(QStringLiteral("✓ ") + text("连接验证通过", "Verified"));
    return m_testError.value_or(QString());
}

bool OnboardingLocationStepState::testEnabled() const
{
    return !isTesting() && connectionValid();
}

void OnboardingLocationStepState::startConnectionTest()
{
    // The subject is a snapshot of the form and key at the time of the press, so the probe does
    // not read the drafts while they are being edited.
    std::optional<LocationConnectionTest::Subject> subject = testSubject();
    if (!testEnabled() || !subject)
        return;
    const auto [generation, cancel] = m_test.begin(*subject);
    m_testError.reset();
    m_testStatusMessage.reset();
    emit changed();
    // The test has already been given the subject, so its parts can be moved into the coroutine
    // from here on.
    probe(generation, std::move(subject->backend), std::move(subject->secrets), cancel).detach();
}

// The arguments are taken by value because the coroutine lives on after startConnectionTest has
// returned, when references to its locals would dangle.
AsyncTask<> OnboardingLocationStepState::probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets,
                                               std::stop_token cancel)
{
    const QPointer<OnboardingLocationStepState> self(this);
    const LocationConnectionTest::Outcome outcome =
        co_await LocationConnectionTest::probe(&m_locations, std::move(backend), std::move(secrets), std::move(cancel));
    // The pointer is checked first, since the test object is a member of this one. The generation
    // ties the outcome to the run that asked for it; when finish turns it down, the fields keep
    // what they hold.
    if (!self || !self->m_test.finish(generation, outcome, self->language(),
                                      [&](const ConnectionProbeResult &result) { return self->verdictOf(result); }))
        co_return;
    // The verdict is copied out of the test object into either the status message or the error,
    // and the other one is emptied, so the two never contradict each other.
    self->m_testVerified = self->m_test.success();
    if (self->m_testVerified) {
        self->m_testStatusMessage = self->m_test.message();
        self->m_testError.reset();
    } else {
        self->m_testStatusMessage.reset();
        self->m_testError = self->m_test.message();
    }
    emit self->changed();
}

// The same finding passes in one mode and fails in the other. A repository that was unlocked and
// holds 3 snapshots gives a green "Verified (3 snapshots)" when importing, but "Repo exists (3
// snapshots)" as a failure when creating. An empty location is the reverse: good for creating, bad
// for importing.
LocationConnectionTest::Verdict OnboardingLocationStepState::verdictOf(const ConnectionProbeResult &result) const
{
    // The mode as it is when the result arrives.
    const bool importing = m_key->importing();
    const QString count = QString::number(result.snapshotCount);
    const QString snapshots = englishCount(result.snapshotCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"));
    switch (result.kind) {
    case ConnectionProbeResult::Kind::existingRepositoryUnlocked:
        if (importing)
            return {true, localized(language(), QStringLiteral("✓ 连接验证通过（") + count + QStringLiteral(" 个快照）"),
                                    QStringLiteral("✓ Verified (") + snapshots + QStringLiteral(")"))};
        return {false, localized(language(),
                                 QStringLiteral("路径已存在仓库（") + count + QStringLiteral(" 快照），请改用导入或更换前缀"),
                                 QStringLiteral("Repo exists (") + snapshots + QStringLiteral("); import or change prefix"))};
    case ConnectionProbeResult::Kind::emptyLocationReadyToInitialize:
        if (importing)
            return {false, text("存储已连通，但该路径无已有仓库", "Reachable, but no existing repo at path")};
        return {true, text("✓ 凭证与路径连通，可初始化", "✓ Reachable & ready to initialize")};
    case ConnectionProbeResult::Kind::existingRepositoryRequiresKey:
        if (importing)
            return {true, text("✓ 已发现加密仓库（下一步输入密码解锁）", "✓ Encrypted repo detected (enter key next)")};
        return {false, text("路径已存在其他仓库，请改用导入或更换前缀", "Existing encrypted repo at path; change prefix")};
    case ConnectionProbeResult::Kind::bucketMissing:
        // The flag passed on is true when a new repository is to be created and false when
        // importing.
        return LocationConnectionTest::bucketMissingVerdict(result.bucket, !importing, language());
    }
    return {};
}

void OnboardingLocationStepState::cancelConnectionTest()
{
    // Unlike stopTest, a cancellation leaves a message behind, shown as an error. When the test
    // reports nothing cancelled, the earlier outcome stays.
    if (!m_test.cancel(language()))
        return;
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError = m_test.message();
    emit changed();
}

bool OnboardingLocationStepState::stopTest()
{
    if (!m_test.isTesting())
        return false;
    m_test.stop();
    emit changed();
    return true;
}

void OnboardingLocationStepState::modeChanged()
{
    // Verdicts depend on the mode, so one reached before the switch could now mean the opposite.
    // Everything is reset without checking whether a test ran.
    m_test.stop();
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError.reset();
    m_key->clearRecoveryKitNotice();
    emit changed();
}

// MARK: Recovery kit

void OnboardingLocationStepState::beginRecoveryKitAutofill()
{
    m_key->clearRecoveryKitNotice();
    m_testError.reset();
    emit changed();
}

void OnboardingLocationStepState::chooseRecoveryKit()
{
    beginRecoveryKitAutofill();
    m_key->chooseRecoveryKit([this](const QUrl &file) { autofillFromRecoveryKitPDF(file); });
}

void OnboardingLocationStepState::autofillFromRecoveryKitPDF(const QUrl &file)
{
    // The answer comes back later through the callback, by which time the step may be gone; hence
    // the guarded pointer instead of a plain one.
    m_key->readRecoveryKit(file, [self = QPointer<OnboardingLocationStepState>(this)](
                                     const std::optional<ParsedRecoveryKit> &kit, const QString &failure) {
        if (!self)
            return;
        if (kit) {
            self->applyRecoveryKit(*kit);
        } else {
            // A kit that cannot be read is reported in the field that also carries connection test
            // errors.
            self->m_testError = failure;
            emit self->changed();
        }
    });
}

void OnboardingLocationStepState::applyRecoveryKit(const ParsedRecoveryKit &kit)
{
    // The kit is applied to a copy, so the form receives all its values in one setDraft and not
    // field by field.
    ProviderFormDraft draft = m_form->draft();
    draft.apply(kit);
    m_form->setDraft(draft);
    m_testVerified = false;
    m_testStatusMessage.reset();
    // This must come after setDraft: the key draft is given the preset the form holds once the kit
    // has been applied.
    m_key->applyRecoveryKit(kit, m_form->draft().preset);
    emit changed();
}

} // namespace halvet
