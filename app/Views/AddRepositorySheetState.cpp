/*
 * Keeps the state of a sheet that adds a storage location, by starting a new repository or
 * importing an existing one. The provider fields live in a child form object, whose draft feeds
 * both the connection test and the submission; the two key fields live here, and the mode picks
 * which one counts. Test and submission are detached coroutines that wait on the view model and
 * look through guarded pointers before touching the sheet again, since it may be closed or gone by
 * then. A generation counter ties a test to its verdict, and changed() tells the view to read the
 * state again.
 */
#include "AddRepositorySheetState.h"

#include "ViewModels/BackupWorkbenchViewModel.h"

#include "Engine/ResticEngineError.h"
#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Security/SecretRedactor.h"

#include <cmath>

namespace halvet {

namespace {

using P = StorageProviderPreset;

// The label in texts() promises 260 bits, which is 20 for each of the 13 groups; a change here has
// to be matched there.
constexpr int kKeyGroups = 13;

QString newMasterKey()
{
    return MasterKeyGenerator::generateRecoveryKey(kKeyGroups);
}

} // namespace

// The parameter is moved into m_returningToPlanDraft, so m_sheetID is built from the member.
// Members are initialized in the order the class declares them, therefore m_returningToPlanDraft
// must stay declared before m_sheetID.
AddRepositorySheetState::AddRepositorySheetState(BackupWorkbenchViewModel *viewModel,
                                                 std::optional<PlanDraft> returningToPlanDraft, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_returningToPlanDraft(std::move(returningToPlanDraft))
    , m_sheetID(ActiveSheet::addLocation(m_returningToPlanDraft).id())
    , m_form(new ProviderFormFieldsViewState(this))
    , m_masterKey(newMasterKey())
{
    m_form->setLanguage(language());
    ProviderFormDraft initial;
    initial.applyDefaults(P::cloudflareR2, language());
    m_form->setInitialDraft(initial);

    // Connected after the initial draft is set, so that filling in the defaults does not run these
    // slots. A verdict on show belongs to the values that were tested, and an edit takes it down.
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &AddRepositorySheetState::clearTestResult);
    connect(m_form, &ProviderFormFieldsViewState::changed, this, &AddRepositorySheetState::changed);
    if (m_viewModel) {
        connect(m_viewModel, &BackupWorkbenchViewModel::appLanguageChanged, this, [this] {
            m_form->setLanguage(language());
            emit changed();
        });
        connect(m_viewModel, &BackupWorkbenchViewModel::activeSheetChanged, this, [this] {
            // Another sheet may replace this one without the active sheet ever being empty, so the
            // identity is compared as well.
            const std::optional<ActiveSheet> &shown = m_viewModel->activeSheet();
            if (!shown || shown->id() != m_sheetID)
                sheetClosed();
        });
    }
}

AddRepositorySheetState::~AddRepositorySheetState()
{
    // Covers an object destroyed without a sheet change first. The form can still be used here,
    // because child objects are deleted later, in the QObject destructor.
    sheetClosed();
}

AppLanguage AddRepositorySheetState::language() const
{
    return m_viewModel ? m_viewModel->appLanguage() : AppLanguage::system;
}

QString AddRepositorySheetState::text(const char *zh, const char *en) const
{
    return localized(language(), QString::fromUtf8(zh), QString::fromUtf8(en));
}

QVariantMap AddRepositorySheetState::texts() const
{
    // The wording depends on the mode, the preset, a running test and a waiting plan draft. The
    // map is built anew at each call, so a reader has to ask again after changed().
    const bool importing = m_mode == Mode::importExisting;
    const bool returning = returnsToPlan();
    return {
        {QStringLiteral("title"), text("添加存储位置", "Add Storage Location")},
        {QStringLiteral("badge"), text("不限数量", "Unlimited")},
        {QStringLiteral("subtitle"),
         returning ? text("保存后将自动返回当前备份计划并保持原草稿。", "Returns directly to your unsaved backup plan upon saving.")
                   : text("支持自由添加或导入多个存储位置用于浏览、校验与恢复。", "Add or import unlimited storage locations.")},
        {QStringLiteral("modeInitialize"), text("初始化新仓库", "New Repo")},
        {QStringLiteral("modeImport"), text("导入已有仓库", "Import Existing")},
        {QStringLiteral("presetName"), displayName(m_form->draft().preset, language())},
        {QStringLiteral("test"), m_isTesting ? text("测试中…", "Testing…") : text("测试连接", "Test Connection")},
        {QStringLiteral("testCancel"), text("取消", "Cancel")},
        {QStringLiteral("keyTitle"), importing ? text("输入已有仓库密码", "Repository Passphrase")
                                               : text("加密主密钥", "Encryption Master Key")},
        {QStringLiteral("autofill"), text("从恢复文档 PDF 填入…", "Autofill from Recovery Kit PDF…")},
        {QStringLiteral("randomKey"), text("260-bit 随机", "260-bit Random")},
        {QStringLiteral("customKey"), text("自定义密码", "Custom")},
        {QStringLiteral("passphrasePlaceholder"),
         text("输入原仓库加密密码或 HALV-... 主密钥…", "Enter repository password or key…")},
        {QStringLiteral("customKeyPlaceholder"),
         text("输入至少 16 位混合大小写与数字的高强度密码…", "Enter strong passphrase…")},
        {QStringLiteral("regenerate"), text("重新生成", "Regenerate")},
        {QStringLiteral("copyKey"), text("复制密钥", "Copy Key")},
        {QStringLiteral("confirmation"),
         text("我已了解密钥重要性，保存后将导出或妥善保存应急恢复文档", "I have safely stored the encryption key / Recovery Kit")},
        {QStringLiteral("cancel"), returning ? text("← 返回备份计划", "← Back to Plan") : text("取消", "Cancel")},
        {QStringLiteral("submit"),
         returning ? text("保存并选用此位置", "Save & Select Location") : text("保存并添加存储位置", "Save Storage Location")},
        {QStringLiteral("recoveryKitDialogTitle"), text("选择应急恢复文档 PDF", "Choose Recovery Kit PDF")},
    };
}

// MARK: Mode and provider

QString AddRepositorySheetState::modeRaw() const
{
    return m_mode == Mode::initialize ? QStringLiteral("initialize") : QStringLiteral("importExisting");
}

// Takes the two texts that modeRaw() returns; any other text leaves the mode as it was.
void AddRepositorySheetState::setModeRaw(const QString &raw)
{
    if (raw == QLatin1String("initialize"))
        setMode(Mode::initialize);
    else if (raw == QLatin1String("importExisting"))
        setMode(Mode::importExisting);
}

void AddRepositorySheetState::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // finishConnectionTest() reads m_mode when the probe returns, so a test begun in the old mode
    // would be judged by the rules of the new one. Both key fields keep their text, and switching
    // back finds them again.
    stopConnectionTest();
    m_testStatusMessage.reset();
    m_testSuccess = false;
    m_sheetError.reset();
    // The confirmation was for the other mode's key.
    m_keyConfirmed = false;
    emit changed();
}

QVariantList AddRepositorySheetState::tiles() const
{
    const P current = m_form->draft().preset;
    QVariantList tiles;
    // A draft on customS3 also marks the rustFS tile as selected.
    for (P preset : primaryEightPresets()) {
        tiles.append(QVariantMap{
            {QStringLiteral("preset"), rawValue(preset)},
            {QStringLiteral("name"), displayName(preset, language())},
            {QStringLiteral("selected"), current == preset || (preset == P::rustFS && current == P::customS3)},
        });
    }
    return tiles;
}

void AddRepositorySheetState::pickPreset(const QString &presetRaw)
{
    const std::optional<P> preset = storageProviderPresetFromRaw(presetRaw);
    if (!preset)
        return;
    // Also the tile already selected clears the form.
    m_form->resetForPreset(*preset);
    // Does no harm if the reset has already announced a new draft: clearTestResult() returns at
    // once when no message is left.
    clearTestResult();
}

// Changes whenever the mode, the preset, the SFTP method or the random key switch does, and stays
// the same while other fields are typed in. For a new repository with a random key it starts with
// "initialize-" and ends with "-true".
QString AddRepositorySheetState::focusToken() const
{
    const ProviderFormDraft &draft = m_form->draft();
    return QStringList{modeRaw(), rawValue(draft.preset), rawValue(draft.sftpAuthMethod),
                       m_useRandomMasterKey ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char('-'));
}

// MARK: Key

void AddRepositorySheetState::setKeyFields(const QString &masterKey, const QString &importPassphrase)
{
    // Writing the same text back, as a bound text field may do, must not cost the user the
    // confirmation.
    if (masterKey == m_masterKey && importPassphrase == m_importPassphrase)
        return;
    m_masterKey = masterKey;
    m_importPassphrase = importPassphrase;
    // A confirmation holds for the key it was given for, never for the next one.
    m_keyConfirmed = false;
    emit changed();
}

void AddRepositorySheetState::setUseRandomMasterKey(bool random)
{
    if (random == m_useRandomMasterKey)
        return;
    m_useRandomMasterKey = random;
    // Sent before the key is replaced, because setKeyFields() stays silent if the key does not
    // change, for example when it was already empty and the switch goes to a custom one. Going to
    // random brings a fresh key, going to custom an empty field.
    emit changed();
    setKeyFields(random ? newMasterKey() : QString(), m_importPassphrase);
}

void AddRepositorySheetState::setMasterKey(const QString &key)
{
    setKeyFields(key, m_importPassphrase);
}

void AddRepositorySheetState::setImportPassphrase(const QString &passphrase)
{
    setKeyFields(m_masterKey, passphrase);
}

void AddRepositorySheetState::regenerateKey()
{
    // Goes through setKeyFields(), so the new key has to be confirmed again.
    setKeyFields(newMasterKey(), m_importPassphrase);
}

void AddRepositorySheetState::setKeyConfirmed(bool confirmed)
{
    if (confirmed == m_keyConfirmed)
        return;
    m_keyConfirmed = confirmed;
    emit changed();
}

void AddRepositorySheetState::copyKey()
{
    // Does nothing until a clipboard function is set. It hands over the master key in either mode,
    // not the imported passphrase.
    if (m_copyToClipboard)
        m_copyToClipboard(m_masterKey);
}

// The one place where the mode chooses between the two keys. Strength, connection test and
// submission all ask here, so they agree on the key in use.
QString AddRepositorySheetState::activePassword() const
{
    return m_mode == Mode::importExisting ? m_importPassphrase : m_masterKey;
}

QString AddRepositorySheetState::strengthText() const
{
    const MasterKeyGenerator::Evaluation evaluation = MasterKeyGenerator::evaluate(activePassword());
    // Cut off, not rounded, to agree with strengthIsHigh(): an estimate of 89.7 reads 89 and is
    // not high, while rounding would show 90 beside a verdict of not high.
    const QString bits = QString::number(qint64(std::trunc(evaluation.estimatedEntropyBits)));
    return text("强度评估：", "Strength: ") + MasterKeyGenerator::displayName(evaluation.strength, language())
        + QStringLiteral(" (~") + bits + QStringLiteral(" bits)");
}

bool AddRepositorySheetState::strengthIsHigh() const
{
    // Uses the estimate before it is cut off; exactly 90 counts as high.
    return MasterKeyGenerator::evaluate(activePassword()).estimatedEntropyBits >= 90;
}

// MARK: Recovery kit

void AddRepositorySheetState::beginRecoveryKitAutofill()
{
    // Takes down the error and the notice of an earlier attempt, so that neither is read as the
    // outcome of the next one.
    m_sheetError.reset();
    m_recoveryKitImportNotice.reset();
    emit changed();
}

void AddRepositorySheetState::autofillFromRecoveryKitPDF(const QUrl &file)
{
    // One file at a time: a second call during a read is dropped, as is a URL that is not a local
    // file. The flag is lowered in the posted function, whether parsing gave a kit or an error.
    if (!file.isLocalFile() || m_isReadingRecoveryKit)
        return;
    m_isReadingRecoveryKit = true;
    const QString path = file.toLocalFile();
    // The worker holds only a copy of the path and a guarded pointer. Members are touched in the
    // function given to post(), which receives the object. The stop token is not looked at, so a
    // parse that has begun runs to its end.
    const auto read = [guard = QPointer<AddRepositorySheetState>(this), path](std::stop_token) {
        std::optional<ParsedRecoveryKit> kit;
        QString failure;
        try {
            kit = RecoveryKitPDFParser::parse(path);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        WorkerThreads::post(guard, [kit, failure](AddRepositorySheetState &self) {
            self.m_isReadingRecoveryKit = false;
            if (kit) {
                self.applyRecoveryKit(*kit);
            } else {
                self.m_sheetError = failure;
                emit self.changed();
            }
        });
    };
    m_workers.start(read);
}

void AddRepositorySheetState::applyRecoveryKit(const ParsedRecoveryKit &kit)
{
    ProviderFormDraft draft = m_form->draft();
    draft.apply(kit);
    m_form->setDraft(draft);
    // Set directly, because setKeyFields() would drop the confirmation, and a key read from a kit
    // counts as confirmed at once. The generated master key is left alone.
    m_importPassphrase = kit.masterKey;
    m_keyConfirmed = true;
    m_testStatusMessage.reset();
    // Read back after setDraft(), since the kit may have changed the preset. For the S3 family the
    // notice adds that the Secret Access Key still has to be typed.
    const P preset = m_form->draft().preset;
    m_recoveryKitImportNotice =
        isS3Family(preset)
            ? text("✓ 已从恢复文档填入仓库参数与主密钥；请补填上方的 Secret Access Key。",
                   "✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter your Secret Access Key above.")
            : text("✓ 已从恢复文档填入仓库参数与主密钥。", "✓ Autofilled repository config and Master Key from Recovery Kit PDF.");
    emit changed();
}

// MARK: Connection test

bool AddRepositorySheetState::testEnabled() const
{
    // A missing password does not disable the test; startConnectionTest() puts a placeholder in
    // its place.
    return !m_isTesting && m_form->draft().isConnectionValid(false);
}

void AddRepositorySheetState::clearTestResult()
{
    // Stays silent with nothing to clear, so typing in the form does not send an extra changed()
    // for each edit.
    if (!m_testStatusMessage)
        return;
    m_testStatusMessage.reset();
    emit changed();
}

void AddRepositorySheetState::stopConnectionTest()
{
    // A test that is stopped or replaced never writes its verdict.
    ++m_testGeneration;
    // Asks the probe to end early; the raised counter deals with one that returns anyway. Nothing
    // is emitted here, so callers whose sheet stays open send changed() themselves.
    m_testStop.request_stop();
    m_isTesting = false;
}

void AddRepositorySheetState::startConnectionTest()
{
    if (!testEnabled() || !m_viewModel)
        return;
    stopConnectionTest();
    // Read after stopConnectionTest() has raised the counter. If it goes from 4 to 5, this test
    // carries 5; a later cancel makes it 6, and the verdict carrying 5 is dropped. Read earlier,
    // the test would count as outdated from the start.
    const quint64 generation = m_testGeneration;
    // A stop request cannot be taken back, so each test needs a new source; with the old one the
    // probe would receive a token that is already stopped.
    m_testStop = std::stop_source();
    m_isTesting = true;
    m_testStatusMessage.reset();
    emit changed();

    const ProviderFormDraft &draft = m_form->draft();
    // Lets the storage be tested before a key is typed. finishConnectionTest() looks at
    // activePassword() again to tell an empty field from a wrong password.
    const QString password = activePassword().isEmpty() ? placeholderTestPassword() : activePassword();
    const RepositorySecrets secrets = draft.buildSecrets(password);
    runConnectionTest(generation, draft.buildBackend(), secrets, secrets.sensitiveValues(), m_testStop.get_token())
        .detach();
}

// The arguments are taken by value because the coroutine is detached and can outlive the caller,
// whose locals would be gone after the first suspension.
AsyncTask<> AddRepositorySheetState::runConnectionTest(quint64 generation, RepositoryBackend backend,
                                                        RepositorySecrets secrets, QStringList typedSecrets,
                                                        std::stop_token cancel)
{
    // The sheet may be gone when the probe returns: nothing of it is touched then.
    const QPointer<AddRepositorySheetState> self(this);
    // Copied into the coroutine, since the member cannot be read once the sheet is destroyed.
    const QPointer<BackupWorkbenchViewModel> viewModel = m_viewModel;
    std::optional<ConnectionProbeResult> result;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        result = co_await viewModel->probeConnection(std::move(backend), std::move(secrets), std::move(cancel));
    } catch (const ResticEngineError &error) {
        cancelled = error.kind() == ResticEngineError::Kind::cancelled;
        failure = QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self)
        self->finishConnectionTest(generation, result, failure, cancelled, typedSecrets);
}

void AddRepositorySheetState::finishConnectionTest(quint64 generation, std::optional<ConnectionProbeResult> result,
                                                   std::optional<QString> failure, bool cancelled,
                                                   const QStringList &typedSecrets)
{
    // Leaves m_isTesting alone as well: it may already belong to a newer test.
    if (generation != m_testGeneration)
        return;
    m_isTesting = false;
    m_testSuccess = false;
    // Asked before the failure, because a cancelled probe arrives with an error text too, and that
    // text is not meant for display.
    if (cancelled) {
        m_testStatusMessage = text("已取消连接测试", "Connection test cancelled");
    } else if (failure) {
        // The error may quote what was typed. The values to hide are those this test was started
        // with, not the form's present ones, which may have been edited since.
        m_testStatusMessage = SecretRedactor::redactPatterns(*failure, typedSecrets);
    } else if (result) {
        // Still the mode the test began in, because setMode() drops a running test.
        const bool importing = m_mode == Mode::importExisting;
        switch (result->kind) {
        case ConnectionProbeResult::Kind::existingRepositoryUnlocked: {
            const QString count = QString::number(result->snapshotCount);
            // The same finding is good or bad depending on the mode: an unlocked repository is
            // what an import needs, but it stands in the way of a new one.
            m_testSuccess = importing;
            m_testStatusMessage =
                importing ? localized(language(), QStringLiteral("✓ 连接验证通过（") + count + QStringLiteral(" 个快照）"),
                                      QStringLiteral("✓ Verified (") + count + QStringLiteral(" snapshots)"))
                          : localized(language(),
                                      QStringLiteral("该路径已存在仓库（") + count
                                          + QStringLiteral(" 个快照），请切换「导入已有仓库」或更换子目录前缀"),
                                      QStringLiteral("Existing repo found (") + count
                                          + QStringLiteral(" snapshots); switch to Import or change prefix"));
            break;
        }
        case ConnectionProbeResult::Kind::emptyLocationReadyToInitialize:
            // The reverse case: an empty location suits a new repository and gives an import
            // nothing to open.
            m_testSuccess = !importing;
            m_testStatusMessage =
                importing ? text("存储已连通，但该路径下未发现已有 restic 仓库（若首次使用请切换「初始化新仓库」）",
                                 "Reachable, but no existing repo at this path (switch to New Repo)")
                          : text("✓ 凭证与存储路径连通（空目录，可初始化新仓库）", "✓ Reachable & ready to initialize");
            break;
        case ConnectionProbeResult::Kind::existingRepositoryRequiresKey:
            if (!importing) {
                m_testStatusMessage = text("该路径已存在其他加密仓库，请切换「导入已有仓库」或更换子目录前缀",
                                           "Existing encrypted repo at path; switch to Import or change prefix");
            } else if (activePassword().trimmed().isEmpty()) {
                // Without a password, finding the encrypted repository is as far as a test can
                // get, so it counts as passed. With one typed, the same finding means that it did
                // not fit, and m_testSuccess keeps the false set above.
                m_testSuccess = true;
                m_testStatusMessage = text("✓ 存储连通并发现加密仓库（请在下方输入仓库密码完成解锁）",
                                           "✓ Repo detected; enter passphrase below");
            } else {
                m_testStatusMessage =
                    text("存储已连通，但下方填写的仓库密码不匹配", "Storage reachable, but repository passphrase is incorrect");
            }
            break;
        }
    }
    emit changed();
}

void AddRepositorySheetState::cancelConnectionTest()
{
    if (!m_isTesting)
        return;
    stopConnectionTest();
    m_testSuccess = false;
    // Written here because the stopped test can no longer report. The cancelled branch of
    // finishConnectionTest() therefore serves a probe that ended as cancelled without
    // stopConnectionTest().
    m_testStatusMessage = text("已取消连接测试", "Connection test cancelled");
    emit changed();
}

// MARK: Submission

bool AddRepositorySheetState::canSubmit() const
{
    // A passed connection test is not required. A key made of spaces alone counts as missing.
    return m_form->draft().isConnectionValid(false) && !activePassword().trimmed().isEmpty() && m_keyConfirmed;
}

void AddRepositorySheetState::submit()
{
    // The view model has to be checked here, since runSubmission() uses it before its own first
    // check.
    if (!submitEnabled() || !m_viewModel)
        return;
    runSubmission().detach();
}

AsyncTask<> AddRepositorySheetState::runSubmission()
{
    const QPointer<AddRepositorySheetState> self(this);
    const QPointer<BackupWorkbenchViewModel> viewModel = m_viewModel;
    m_isSubmitting = true;
    m_sheetError.reset();
    emit changed();

    // What the form holds now; later edits do not change this submission.
    const ProviderFormDraft &draft = m_form->draft();
    // The draft is a reference into the form, so what is needed from it is copied before the first
    // co_await; afterwards the form may be gone.
    const RepositoryBackend backend = draft.buildBackend();
    const RepositorySecrets secrets = draft.buildSecrets(activePassword());
    const QString name = draft.resolvedDisplayName(language());
    const bool autoBackupOnMount = draft.autoBackupOnMount;
    const std::optional<PlanDraft> returnDraft = m_returningToPlanDraft;

    std::optional<RepositoryProfile> profile;
    if (m_mode == Mode::importExisting) {
        const auto imported = co_await viewModel->importStorageLocation(name, backend, secrets, autoBackupOnMount);
        // An empty result leaves the profile empty, which is handled below as a failure, the same
        // as for a new repository.
        if (imported)
            profile = imported->first;
    } else {
        profile = co_await viewModel->createStorageLocation(name, backend, secrets, autoBackupOnMount,
                                                             !returnDraft.has_value());
    }
    // A sheet closed meanwhile moves the window nowhere: the location is stored all the same.
    if (!self || !viewModel)
        co_return;
    if (self->m_closed) {
        // The object can outlive its sheet, so the flag is lowered on this path too.
        self->m_isSubmitting = false;
        emit self->changed();
        co_return;
    }

    if (!profile) {
        // Moves the message from the view model to the sheet; it has to be read before the next
        // line clears it.
        self->m_sheetError = viewModel->activeErrorMessage();
        viewModel->setActiveErrorMessage(std::nullopt);
    } else if (!returnDraft) {
        viewModel->selectSidebar(SidebarSelection::location(profile->id));
        viewModel->setActiveSheet(std::nullopt);
    } else {
        PlanDraft draftToReturnTo = *returnDraft;
        // Guards against a second entry when the plan already lists this location: with a and b
        // listed, adding b leaves the list as it is, while c makes it a, b, c.
        if (!draftToReturnTo.destinationIDs.contains(profile->id))
            draftToReturnTo.destinationIDs.append(profile->id);
        draftToReturnTo.activeTab = PlanEditorTab::destinations;
        viewModel->setActiveSheet(ActiveSheet::planEditor(draftToReturnTo));
    }
    // Changing the active sheet may have destroyed this object, so the guard is asked once more.
    if (self) {
        self->m_isSubmitting = false;
        emit self->changed();
    }
}

// MARK: Closing

void AddRepositorySheetState::cancelAndReturn()
{
    // Comes before the view model check, so a running test is stopped even without one. The plan
    // draft then goes back as it came, with no destination added.
    stopConnectionTest();
    if (!m_viewModel)
        return;
    m_viewModel->setActiveErrorMessage(std::nullopt);
    if (m_returningToPlanDraft)
        m_viewModel->setActiveSheet(ActiveSheet::planEditor(*m_returningToPlanDraft));
    else
        m_viewModel->setActiveSheet(std::nullopt);
}

void AddRepositorySheetState::sheetClosed()
{
    // Reached from a sheet change and again from the destructor; the second call does nothing. A
    // running submission is not stopped: it reads m_closed when it resumes and then leaves the
    // window as it is.
    if (m_closed)
        return;
    m_closed = true;
    stopConnectionTest();
    m_form->cancelHostKeyProbe();
}

} // namespace halvet
