/*
 * Runs the sheet that edits an existing storage location: it reads the keyring and the pinned host
 * keys in the background, tests the edited connection and saves it. Edits in the form or the key
 * field pass through one handler that stops a test of other values and clears its message. A save
 * is a chain of steps in continueSave, which can pause for a connection test or a question and
 * resume at a later step. Test outcomes are looked up by the values tested, so an outcome counts
 * only while the form still holds those values. Keyring and network work happens off the sheet's
 * own code path, and code that resumes afterwards first checks that the sheet still exists.
 */
#include "EditLocationSheetState.h"

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Storage/TildeExpansion.h"


namespace halvet {

namespace {

using P = StorageProviderPreset;

// Whitespace alone counts as no text, so a stored secret of a few blanks is treated as missing.
bool holdsText(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

// The location that reaches the place already, when that is why a save failed.
std::optional<QString> listedLocationName(const std::exception_ptr &failure)
{
    // An exception_ptr cannot be inspected directly, so it is thrown again and sorted by type. The
    // pointer must not be null; saveChanges calls this only after it has caught something.
    try {
        std::rethrow_exception(failure);
    } catch (const CoordinatorError &error) {
        if (error.kind() == CoordinatorError::Kind::locationAlreadyExists)
            return error.repositoryName();
    } catch (...) {
    }
    // Reached for a CoordinatorError of another kind as well as for other exceptions; the caller
    // then reports the failure in the general way.
    return std::nullopt;
}

} // namespace

// The base class reads repository.id before the parameter is moved away, and the secrets reader
// takes its id from m_repository. That works only while m_repository is declared before
// m_readStoredSecrets, because members are initialised in declaration order.
EditLocationSheetState::EditLocationSheetState(Parts parts, RepositoryProfile repository, QObject *parent)
    : LocationSheetState(parts, ActiveSheet::editLocation(repository.id), parent)
    , m_repository(std::move(repository))
    , m_readStoredSecrets(parts.locations.storedSecretsReader(m_repository.id))
    , m_key(new KeyDraft(this))
{
    // The draft comes first because the next line derives the edit mode from its preset and
    // authentication method. Both run before the connections below, so filling the form does not
    // count as a user's edit.
    m_form->setInitialDraft(ProviderFormDraft(m_repository));
    m_form->setEditMode(hasStoredSecretForCurrentDraft());
    // The key of an existing repository: typed or filled from its kit.
    m_key->setImporting(true);
    m_key->setLanguage(language());
    // Shared by the form and the key field, since a test depends on both. The edit mode is
    // refreshed first because a new preset or authentication method may need a different stored
    // secret.
    const auto valuesChanged = [this] {
        m_form->setEditMode(hasStoredSecretForCurrentDraft());
        // Held in a variable, with clearMessage on the left of the || below, so that
        // short-circuiting skips neither the stop nor the clearing.
        const bool stopped = m_test.stopUnlessTesting(testSubject());
        if (m_test.clearMessage() || stopped)
            emit changed();
    };
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, valuesChanged);
    connect(m_key, &KeyDraft::changed, this, valuesChanged);
    // Connected after valuesChanged, so on a key edit the old test message is already gone when
    // the properties are read again. This second connection is needed because valuesChanged emits
    // only if it stopped or cleared something, while testEnabled and saveEnabled depend on the key
    // itself.
    connect(m_key, &KeyDraft::changed, this, &EditLocationSheetState::changed);
    connect(&m_parts.settings, &SettingsModel::appLanguageChanged, m_key, [this] { m_key->setLanguage(language()); });
    // Both reads return at once and deliver their results later; until then the flags keep their
    // initial values from the class.
    readStoredSecrets();
    readPinnedHostKeys();
}

EditLocationSheetState::~EditLocationSheetState() = default;

// Built anew on each read, so the language, the preset name and the label of the test button
// follow the current state once changed is emitted.
QVariantMap EditLocationSheetState::texts() const
{
    return {
        {QStringLiteral("title"), text("编辑存储位置连接参数", "Edit Storage Connection")},
        {QStringLiteral("presetName"), displayName(m_form->draft().preset, language())},
        {QStringLiteral("test"), isTesting() ? text("测试中…", "Testing…") : text("测试新参数连接", "Test Connection")},
        {QStringLiteral("testCancel"), text("取消", "Cancel")},
        {QStringLiteral("keyTitle"), text("仓库加密主密钥（不可更改）", "Repository Master Key (Immutable)")},
        {QStringLiteral("exportKit"), text("导出恢复文档…", "Recovery Kit…")},
        {QStringLiteral("keyPlaceholder"), text("输入仓库加密主密钥或 HALV-... 主密钥…", "Enter the repository's master key…")},
        {QStringLiteral("autofill"), text("从恢复文档 PDF 填入…", "Autofill from Recovery Kit PDF…")},
        {QStringLiteral("autofillHint"),
         text("若曾为此位置导出应急恢复文档，主密钥就记在该 PDF 中",
              "If you exported a recovery kit for this location, the master key is in its PDF")},
        {QStringLiteral("cancel"), text("取消", "Cancel")},
        {QStringLiteral("save"), text("保存并更新密钥环", "Save Changes")},
        {QStringLiteral("saveConfirmTitle"), text("该地址未发现仓库", "No Repository at This Address")},
        {QStringLiteral("saveConfirmMessage"),
         text("连接测试未在该地址发现仓库。若仍保存，在该地址存在仓库之前，备份到此位置都会失败。",
              "The connection test found no repository at this address. If you save it, backups to this location "
              "fail until a repository is there.")},
        {QStringLiteral("saveConfirm"), text("仍然保存", "Save Anyway")},
    };
}

// Turns the pending question into the alert's texts. For the unreachable and refused cases
// continueSave must have set m_unreachableReason, and for the former
// m_unreachableHoldsNoRepository too, before it raised the question.
QVariantMap EditLocationSheetState::saveQuestion() const
{
    const QVariantMap all = texts();
    if (m_saveQuestion == SaveQuestion::hostKeyChanged) {
        const QString advice = text("保存会替换此位置固定的主机密钥。只有确知服务器为何换了密钥（重装系统、更换密钥）时才替换；"
                                    "否则可能是另一台计算机在冒充它。",
                                    "Saving replaces the key this location has pinned. Replace it only if you know why "
                                    "the server's key changed (a reinstalled server, a new key): otherwise another "
                                    "computer may be answering in its place.");
        return {
            {QStringLiteral("title"), text("替换服务器的主机密钥？", "Replace the Server's Key?")},
            {QStringLiteral("message"), m_form->hostKeyChange() + QLatin1Char('\n') + advice},
            // Drawn in place of the message: each fingerprint whole on a line of its own.
            {QStringLiteral("lines"),
             m_form->hostKeyChangeLines()
                 << QVariantMap{{QStringLiteral("text"), advice}, {QStringLiteral("code"), false}}},
            {QStringLiteral("confirm"), text("替换密钥", "Replace Key")},
        };
    }
    if (m_saveQuestion == SaveQuestion::otherRepository)
        return {
            {QStringLiteral("title"), text("该地址是另一个仓库", "Another Repository at This Address")},
            {QStringLiteral("message"),
             text("连接测试在该地址发现的仓库无法用此位置的主密钥打开：那是另一个仓库。若仍保存，在该地址是此位置的仓库之前，"
                  "备份到此位置都会失败。",
                  "The connection test found a repository at this address that this location's master key does not "
                  "open: it is another repository. If you save it, backups to this location fail until this "
                  "location's repository is there.")},
            {QStringLiteral("confirm"), all.value(QStringLiteral("saveConfirm"))},
        };
    if (m_saveQuestion == SaveQuestion::credentialsRefused)
        return {
            {QStringLiteral("title"), text("服务器拒绝了这些凭据", "The Server Refused These Credentials")},
            {QStringLiteral("message"),
             localized(language(), QStringLiteral("连接测试：") + m_unreachableReason
                                       + QStringLiteral("\n若仍保存，在服务器接受这些凭据之前，备份到此位置都会失败。"),
                       QStringLiteral("The connection test: ") + m_unreachableReason
                           + QStringLiteral("\nIf you save them, backups to this location fail until the server "
                                            "accepts them."))},
            {QStringLiteral("confirm"), all.value(QStringLiteral("saveConfirm"))},
        };
    // Covers noRepository and also none, so the map has its three texts even when no question is
    // open.
    if (m_saveQuestion != SaveQuestion::unreachable)
        return {{QStringLiteral("title"), all.value(QStringLiteral("saveConfirmTitle"))},
                {QStringLiteral("message"), all.value(QStringLiteral("saveConfirmMessage"))},
                {QStringLiteral("confirm"), all.value(QStringLiteral("saveConfirm"))}};
    // The title names what the test met: no answer, or an answer without a repository.
    if (m_unreachableHoldsNoRepository)
        return {
            {QStringLiteral("title"), all.value(QStringLiteral("saveConfirmTitle"))},
            {QStringLiteral("message"),
             localized(language(),
                       QStringLiteral("连接测试在新地址没有找到仓库：") + m_unreachableReason
                           + QStringLiteral("\n若仍保存，在该地址有仓库之前，备份到此位置都会失败。"),
                       QStringLiteral("The connection test found no repository at the new address: ") + m_unreachableReason
                           + QStringLiteral("\nIf you save it, backups to this location fail until a repository is "
                                            "there."))},
            {QStringLiteral("confirm"), all.value(QStringLiteral("saveConfirm"))},
        };
    return {
        {QStringLiteral("title"), text("无法连接该地址", "Cannot Reach This Address")},
        {QStringLiteral("message"),
         localized(language(),
                   QStringLiteral("连接测试无法连接新地址：") + m_unreachableReason
                       + QStringLiteral("\n若仍保存，在该地址可以连接且有仓库之前，备份到此位置都会失败。"),
                   QStringLiteral("The connection test could not reach the new address: ") + m_unreachableReason
                       + QStringLiteral("\nIf you save it, backups to this location fail until the address can be "
                                        "reached and a repository is there."))},
        {QStringLiteral("confirm"), all.value(QStringLiteral("saveConfirm"))},
    };
}


QString EditLocationSheetState::presetRaw() const
{
    return rawValue(m_form->draft().preset);
}

// Changes when the preset or the SFTP authentication method changes, and stays the same while
// other fields are typed in.
QString EditLocationSheetState::focusToken() const
{
    return presetRaw() + QLatin1Char('-') + rawValue(m_form->draft().sftpAuthMethod);
}

// MARK: Stored secrets

void EditLocationSheetState::readPinnedHostKeys()
{
    // Only an SFTP location has host keys to read; for other backends the form is given none.
    const SFTPBackendConfig *sftp = m_repository.backend.sftpConfig();
    if (!sftp)
        return;
    // Host and port are copied because the worker may still run after the sheet, and with it the
    // profile that sftp points into, is gone.
    const QString host = sftp->host;
    const int port = sftp->port;
    // Without a file of its own the location trusts the keys ssh knows in its own files: a probe
    // that finds another key asks before it replaces them, as for a pinned one.
    const QStringList files = sftp->knownHostsFilePath && !sftp->knownHostsFilePath->isEmpty()
        ? QStringList{TildeExpansion::expand(*sftp->knownHostsFilePath)}
        : SSHKnownHostsFile::sshOwnFiles();
    // As for ssh, a key that one of the files revokes is trusted in none of them.
    const auto read = [guard = QPointer<EditLocationSheetState>(this), host, port, files](std::stop_token) {
        // Revocations are gathered from the whole list before a key is accepted. If the first file
        // lists a key and the second revokes it, one combined pass would accept the key before it
        // met the revocation.
        QStringList revoked;
        for (const QString &file : files)
            revoked += SSHKnownHostsFile::revokedKeys(file, host, port);
        // The first file with a key left after the revocations wins, and later files are not
        // merged in. If the first file's only key is revoked, the second file's keys are used; if
        // no file has one left, the list ends empty.
        QStringList keys;
        for (const QString &file : files) {
            keys = SSHKnownHostsFile::read(file, host, port);
            keys.removeIf([&revoked](const QString &key) { return revoked.contains(key); });
            if (!keys.isEmpty())
                break;
        }
        const QString pattern = SSHKnownHostsFile::hostPattern(host, port);
        // The form is touched only in this posted part, which receives the sheet through the
        // guard; the worker itself handles just its own copies.
        WorkerThreads::post(guard, [keys, revoked, pattern](EditLocationSheetState &self) {
            self.m_form->setStoredHostKeys(pattern, keys, revoked);
        });
    };
    m_workers->start(read);
}

void EditLocationSheetState::readStoredSecrets()
{
    // Without a reader the flags stay at their initial values: the secrets count as present, and
    // entersMasterKey stays false because no read is ever marked as done.
    if (!m_readStoredSecrets)
        return;
    const auto read = [guard = QPointer<EditLocationSheetState>(this), readStored = m_readStoredSecrets](std::stop_token) {
        // No item, a locked keyring or an unreadable item: no stored secrets.
        const StoredSecretsReading reading = readStored();
        const std::optional<RepositorySecrets> &secrets = reading.secrets;
        // Reduced to yes or no on the worker, so what is posted to the sheet is four flags and not
        // the secrets.
        const bool masterKey = secrets && !secrets->repositoryPassword.trimmed().isEmpty();
        const bool s3Secret = secrets && holdsText(secrets->s3SecretAccessKey);
        const bool sftpPassword = secrets && holdsText(secrets->sftpPassword);
        const bool unreadable = reading.unreadable;
        WorkerThreads::post(guard, [masterKey, s3Secret, sftpPassword, unreadable](EditLocationSheetState &self) {
            self.m_hasStoredMasterKey = masterKey;
            self.m_hasStoredS3Secret = s3Secret;
            self.m_hasStoredSFTPPassword = sftpPassword;
            self.m_keyringUnreadable = unreadable;
            self.m_hasReadStoredSecrets = true;
            // Must follow the assignments above, since hasStoredSecretForCurrentDraft reads those
            // flags.
            self.m_form->setEditMode(self.hasStoredSecretForCurrentDraft());
            emit self.changed();
        });
    };
    m_workers->start(read);
}

// Looks at the one secret the current preset needs. Switching an SFTP draft from key to password
// authentication can therefore turn the answer from true to false without a new keyring read.
bool EditLocationSheetState::hasStoredSecretForCurrentDraft() const
{
    const ProviderFormDraft &draft = m_form->draft();
    if (isS3Family(draft.preset))
        return m_hasStoredS3Secret;
    if (draft.preset == P::sftp && draft.sftpAuthMethod == SFTPAuthMethod::password)
        return m_hasStoredSFTPPassword;
    // Other presets, and SFTP without a password, have no secret here that could be missing.
    return true;
}

QString EditLocationSheetState::storedSecretHint() const
{
    // Past this point the draft is either SFTP with password authentication or of the S3 family,
    // so the SFTP check below needs no look at the method, and the texts after it can speak of the
    // S3 secret.
    if (hasStoredSecretForCurrentDraft())
        return {};
    // A master key the keyring lacks is named beside the secret (a locked keyring's is not
    // known to be missing).
    const bool keyMissing = entersMasterKey();
    if (m_form->draft().preset == P::sftp)
        return keyMissing
            ? text("当前已选择 SSH 密码认证且密钥环暂无密码，密钥环中也缺少加密主密钥；请在下方填写两者并保存即可启用。",
                   "SSH password authentication requires a password in keyring, and the keyring lacks the Master Key: "
                   "enter both below and click Save Changes.")
            : text("当前已选择 SSH 密码认证且密钥环暂无密码；请在下方填写 SSH 密码并保存即可启用。",
                   "SSH password authentication requires a password in keyring; enter the SSH password below and "
                   "click Save Changes.");
    if (keyMissing)
        return text("已恢复此仓库连接信息；密钥环中缺少加密主密钥与 S3 Secret Access Key，请在下方补填并点击「保存并更新密钥环」。",
                    "Repository metadata is stored; the keyring lacks the Master Key and the S3 Secret Access Key: "
                    "enter both below and click Save Changes.");
    // The master key is absent here although keyMissing is false, which happens when the keyring
    // could not be read. The hint then names only the S3 secret and does not claim that the master
    // key is stored.
    if (!m_hasStoredMasterKey)
        return text("已恢复此仓库连接信息；密钥环中缺少 S3 Secret Access Key，请在下方补填并点击「保存并更新密钥环」。",
                    "Repository metadata is stored; the keyring lacks the S3 Secret Access Key: enter it below and click "
                    "Save Changes.");
    return text("已恢复此仓库连接信息与 260-bit 加密主密钥；请补填 S3 Secret Access Key 并点击「保存并更新密钥环」即可恢复连接。",
                "Repository metadata and 260-bit Master Key are stored; enter your S3 Secret Access Key and click Save "
                "Changes to reconnect.");
}

// Without a fingerprint the word keyring takes its place, as in: AES-256 · keyring · Missing from
// keyring. Before the keyring has been read the line says stored, because the flag starts as true.
QString EditLocationSheetState::keyLine() const
{
    QString where;
    if (m_hasStoredMasterKey)
        where = text("已安全存储于密钥环", "Stored in keyring");
    else if (m_keyringUnreadable)
        where = text("密钥环已锁定", "Keyring locked");
    else
        where = text("密钥环中缺少此主密钥", "Missing from keyring");
    return QStringLiteral("AES-256 · ") + m_repository.keyFingerprint.value_or(QStringLiteral("keyring"))
        + QStringLiteral(" · ") + where;
}

// Decides in one place whether the typed key counts. The test, the save and the secrets passed on
// consult it, so text in the key field has no effect while the keyring holds a key, is locked or
// has not been read yet.
bool EditLocationSheetState::entersMasterKey() const
{
    return m_hasReadStoredSecrets && !m_hasStoredMasterKey && !m_keyringUnreadable;
}

QString EditLocationSheetState::recoveryKitNoteRoom() const
{
    return entersMasterKey() ? m_key->recoveryKitNoticeAfterKit(m_form->draft().preset) : QString();
}

// Compares with the key the test was given, not merely with its success: after a good test with
// one key, typing another makes this false. An empty key is excluded because an empty m_testedKey
// means that the stored key was tested.
bool EditLocationSheetState::isEnteredKeyVerified() const
{
    return !isTesting() && m_test.success() && m_test.message() && !m_key->activeKey().isEmpty()
        && m_testedKey == m_key->activeKey();
}

// The previous error and notice are removed before the picker opens, so they do not stand beside
// the result of a new choice.
void EditLocationSheetState::chooseRecoveryKit()
{
    m_sheetError.reset();
    m_key->clearRecoveryKitNotice();
    emit changed();
    m_key->chooseRecoveryKit([this](const QUrl &file) { autofillFromRecoveryKitPDF(file); });
}

// Only the preset is taken from the form, for applyRecoveryKit. On failure the key field is left
// as it is and the reason goes to the sheet's error text.
void EditLocationSheetState::autofillFromRecoveryKitPDF(const QUrl &file)
{
    m_key->readRecoveryKit(file, [this](const std::optional<ParsedRecoveryKit> &kit, const QString &failure) {
        if (kit)
            m_key->applyRecoveryKit(*kit, m_form->draft().preset);
        else
            m_sheetError = failure;
        emit changed();
    });
}

// MARK: Connection test

bool EditLocationSheetState::testEnabled() const
{
    // A key the keyring lacks must be typed before a test, since the probe would otherwise run
    // with an empty repository password.
    return !isTesting() && m_form->draft().isConnectionValid(hasStoredSecretForCurrentDraft())
        && !(entersMasterKey() && m_key->activeKey().isEmpty());
}

void EditLocationSheetState::startConnectionTest()
{
    // Built before begin, because the subject identifies the run: outcomes are later looked up by
    // comparing it with the form's values.
    std::optional<LocationConnectionTest::Subject> subject = testSubject();
    if (!testEnabled() || !subject)
        return;
    const auto [generation, cancel] = m_test.begin(std::move(*subject));
    // Remembered apart from the field, which can change during the test. verdictOf uses it to
    // choose its wording and isEnteredKeyVerified to match the key.
    m_testedKey = entersMasterKey() ? m_key->activeKey() : QString();
    emit changed();
    // Detached, so nobody awaits the coroutine or keeps the sheet alive for it; it has to guard
    // its own use of the sheet.
    testUpdatedConnection(generation, cancel).detach();
}

// Runs one test: reads the stored secrets, lays the typed ones over them, probes, and then
// continues a save that was waiting for the outcome.
AsyncTask<> EditLocationSheetState::testUpdatedConnection(quint64 generation, std::stop_token cancel)
{
    // The sheet may be gone when an await returns: nothing of it is touched then.
    const QPointer<EditLocationSheetState> self(this);
    // Draft, backend and key are copied before the first co_await, so an edit made during the
    // keyring read does not mix new values into this run.
    const ProviderFormDraft draft = m_form->draft();
    const RepositoryBackend backend = draft.buildBackend();
    const QString enteredKey = m_testedKey;

    // The secrets in effect after a save: the stored ones with the typed ones over them.
    const auto readStored = [read = m_readStoredSecrets](std::stop_token) {
        // A keyring without an item yields empty secrets, not an abort, so the test can still run
        // on what was typed.
        std::optional<RepositorySecrets> stored;
        if (read)
            stored = read().secrets;
        return stored.value_or(RepositorySecrets{QString(), {}, {}, {}, {}});
    };
    RepositorySecrets secrets = co_await m_workers->run(this, cancel, readStored);
    if (!enteredKey.isEmpty())
        secrets.repositoryPassword = enteredKey;
    // The access key ID is trimmed, and applies only to the S3 family; the secret key and the SSH
    // password below are used exactly as typed. Blank fields leave the stored values in place.
    if (isS3Family(draft.preset) && !draft.accessKeyID.trimmed().isEmpty())
        secrets.s3AccessKeyID = draft.accessKeyID.trimmed();
    if (!draft.secretAccessKey.isEmpty())
        secrets.s3SecretAccessKey = draft.secretAccessKey;
    if (!draft.sftpPassword.isEmpty())
        secrets.sftpPassword = draft.sftpPassword;

    // Only locals were used since the keyring read; the probe is the first use of the sheet after
    // it.
    if (!self)
        co_return;
    co_await self->probe(generation, backend, std::move(secrets), std::move(cancel));
    // A save waited for this test; an edit or Cancel that stopped it ended the save too.
    if (!self || !self->m_savesAfterTest || self->isTesting())
        co_return;
    // Cleared before the save goes on, otherwise the end of a later test that the user starts by
    // hand would continue a save as well.
    self->m_savesAfterTest = false;
    // There is no outcome if the values were edited or the test was stopped, and the save then
    // ends here. Resuming at askAboutAddress keeps it from testing a second time.
    if (self->isShown() && self->m_test.outcomeFor(self->testSubject()))
        self->continueSave(SaveStep::askAboutAddress);
    emit self->changed();
}

std::optional<LocationConnectionTest::Subject> EditLocationSheetState::testSubject() const
{
    // The stored secrets do not change while the sheet is open: the typed ones stand for them.
    const ProviderFormDraft &draft = m_form->draft();
    std::optional<RepositoryBackend> backend = draft.backendAsTyped();
    if (!backend)
        return std::nullopt;
    // The typed key is part of the subject, so an outcome for one key does not answer for another
    // at the same address.
    return LocationConnectionTest::Subject{std::move(*backend),
                                           draft.buildSecrets(entersMasterKey() ? m_key->activeKey() : QString())};
}

// Only an unlocked repository counts as success. An empty location that could be initialised is a
// failure here, because an existing location should find its repository.
LocationConnectionTest::Verdict EditLocationSheetState::verdictOf(const ConnectionProbeResult &result) const
{
    switch (result.kind) {
    case ConnectionProbeResult::Kind::existingRepositoryUnlocked: {
        // With 3 snapshots the Chinese text reads ✓ 连接通过（3 个快照）; the English text needs
        // englishCount to choose between singular and plural.
        const QString count = QString::number(result.snapshotCount);
        const QString snapshots = englishCount(result.snapshotCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"));
        return {true, localized(language(), QStringLiteral("✓ 连接通过（") + count + QStringLiteral(" 个快照）"),
                                QStringLiteral("✓ Connected (") + snapshots + QStringLiteral(")"))};
    }
    case ConnectionProbeResult::Kind::emptyLocationReadyToInitialize:
        return {false, text("存储已连通，但该路径未发现原仓库数据", "Storage reachable, but no repo found at path")};
    case ConnectionProbeResult::Kind::existingRepositoryRequiresKey:
        // Names the key that was really tested: the one entered, or the keyring's when none was
        // entered.
        if (!m_testedKey.isEmpty())
            return {false, text("存储已连通，但输入的主密钥与仓库不匹配", "Storage reachable, but the master key entered does not match")};
        return {false, text("存储已连通，但密钥环主密钥与仓库不匹配", "Storage reachable, but keyring Master Key mismatch")};
    case ConnectionProbeResult::Kind::bucketMissing:
        return LocationConnectionTest::bucketMissingVerdict(result.bucket, false, language());
    }
    return {};
}

// MARK: Save

bool EditLocationSheetState::saveEnabled() const
{
    // A test started by hand does not block saving, one started by a save does. While a key is
    // being entered, though, a running test blocks too, because isEnteredKeyVerified is false
    // until it ends.
    return !m_isSaving && !isTestingBeforeSave() && m_form->draft().isConnectionValid(hasStoredSecretForCurrentDraft())
        && (!entersMasterKey() || isEnteredKeyVerified());
}

// Follows the conditions of saveEnabled, and the first one that applies gives the text. A change
// to either method needs the matching change in the other.
QString EditLocationSheetState::saveBlockedReason() const
{
    if (m_isSaving)
        return {};
    if (isTestingBeforeSave())
        return text("保存前正在测试新地址…", "Testing the new address before saving…");
    if (const QString connection = m_form->connectionBlockedReason(); !connection.isEmpty())
        return connection;
    if (entersMasterKey() && m_key->activeKey().isEmpty())
        return text("请先输入仓库主密钥", "Enter the master key first");
    // Silent while a test runs, since that test may be the one that verifies the key.
    if (entersMasterKey() && !isEnteredKeyVerified())
        return isTesting() ? QString() : text("请先用此主密钥测试连接", "Test the connection with this master key first");
    return {};
}

std::optional<RepositorySecrets> EditLocationSheetState::updatedSecrets() const
{
    const ProviderFormDraft &draft = m_form->draft();
    // The empty repository password keeps the stored master key.
    const QString enteredKey = entersMasterKey() ? m_key->activeKey() : QString();
    // With these four blank, updateRepository receives no secrets at all, which is different from
    // a set of empty strings.
    if (draft.accessKeyID.isEmpty() && draft.secretAccessKey.isEmpty() && draft.sftpPassword.isEmpty()
        && enteredKey.isEmpty())
        return std::nullopt;
    return draft.buildSecrets(enteredKey);
}

// Values that do not form a backend yet count as a changed address.
bool EditLocationSheetState::addressChanged() const
{
    const std::optional<RepositoryBackend> typed = m_form->draft().backendAsTyped();
    return !typed || !typed->hasSameAddressAs(m_repository.backend);
}

void EditLocationSheetState::save()
{
    // The second check keeps a repeated click from starting the chain again while a question is
    // open.
    if (!saveEnabled() || isConfirmingSave())
        return;
    continueSave(SaveStep::testNewAddress);
}

// Runs the save from the given step. Steps are compared with <=, so their order in the enum
// matters: resuming at askAboutHostKey skips the address test and its questions, and resuming at
// store skips the host key question too.
void EditLocationSheetState::continueSave(SaveStep from)
{
    // Everything is about the values tested (a new name changes nothing of them).
    const std::optional<LocationConnectionTest::Outcome> tested = m_test.outcomeFor(testSubject());
    // An unchanged address is not tested, and an outcome that still fits the values is reused.
    if (from <= SaveStep::testNewAddress && addressChanged() && !tested) {
        // A test that runs now tests these values: an edit stops one of others.
        m_savesAfterTest = true;
        // A test already running is joined, not restarted; the flag set above makes its end
        // continue the save.
        if (!isTesting())
            startConnectionTest();
        emit changed();
        return;
    }
    // Stored twice because closing the alert resets m_saveQuestion, while confirmSave still has to
    // know what was asked.
    const auto ask = [this](SaveQuestion question) {
        m_saveQuestion = question;
        m_askedQuestion = question;
        emit changed();
    };
    // Without an outcome, possible here only at an unchanged address, these questions are skipped.
    if (from <= SaveStep::askAboutAddress && tested) {
        // Asked at the old address as well: a test that found the location empty is reason enough.
        if (tested->result && tested->result->kind == ConnectionProbeResult::Kind::emptyLocationReadyToInitialize)
            return ask(SaveQuestion::noRepository);
        // At the old address a key mismatch raises no question, and the save goes on.
        if (tested->result && tested->result->kind == ConnectionProbeResult::Kind::existingRepositoryRequiresKey
            && addressChanged())
            return ask(SaveQuestion::otherRepository);
        const bool noBucket = tested->result && tested->result->kind == ConnectionProbeResult::Kind::bucketMissing;
        // A probe that failed without a result matters here only for a new address; a missing
        // bucket asks in either case.
        if ((!tested->result && addressChanged()) || noBucket) {
            m_unreachableReason = noBucket ? LocationConnectionTest::bucketMissingVerdict(tested->result->bucket, false,
                                                                                          language())
                                                 .message
                                           : tested->failure.value_or(QString());
            // Selects the alert's title. For a missing bucket it stays false, so the title speaks
            // of an address that cannot be reached.
            m_unreachableHoldsNoRepository = !noBucket && tested->noRepository;
            return ask(SaveQuestion::unreachable);
        }
        // New credentials the server refused, at the same address.
        if (!tested->result && tested->credentialsRefused) {
            m_unreachableReason = tested->failure.value_or(QString());
            return ask(SaveQuestion::credentialsRefused);
        }
    }
    // Comes after the address questions, so one save can ask twice: first about the address, then
    // about the key.
    if (from <= SaveStep::askAboutHostKey && !m_form->hostKeyChange().isEmpty())
        return ask(SaveQuestion::hostKeyChanged);
    if (saveEnabled())
        saveChanges().detach();
}

void EditLocationSheetState::confirmSave()
{
    // The alert reports its closing before its action: the question may be gone already.
    closeSaveConfirmation();
    // Confirming an address question still leads to the host key question; only confirming the
    // latter goes straight to storing.
    if (saveEnabled())
        continueSave(m_askedQuestion == SaveQuestion::hostKeyChanged ? SaveStep::store : SaveStep::askAboutHostKey);
}

void EditLocationSheetState::closeSaveConfirmation()
{
    // The alert's closing and confirmSave can both call this for one question; the second call
    // emits nothing.
    if (!isConfirmingSave())
        return;
    m_saveQuestion = SaveQuestion::none;
    emit changed();
}

// Stores the edit through the coordinator. What is needed after the await is copied or guarded
// beforehand, because the sheet, and even the objects behind its parts, may be gone by then.
AsyncTask<> EditLocationSheetState::saveChanges()
{
    const QPointer<EditLocationSheetState> self(this);
    // The parts end together with the view model: the one awaited stands for them all.
    const Parts parts = m_parts;
    const QPointer<LocationOperations> partsAlive(&parts.locations);
    // Set before the await, so saveEnabled turns false at once and a second save cannot start
    // beside this one.
    m_isSaving = true;
    m_sheetError.reset();
    emit changed();

    const ProviderFormDraft draft = m_form->draft();
    const QString name = draft.resolvedDisplayName(language());
    // The option applies to local locations only; for another preset it is saved as off, even if
    // the draft still carries it.
    const bool autoBackupOnMount = draft.preset == P::local && draft.autoBackupOnMount;
    const RepositoryBackend backend = draft.buildBackend();
    const std::optional<RepositorySecrets> secrets = updatedSecrets();
    const QUuid id = m_repository.id;
    // Passed through from the profile unchanged; the value does not come from the form.
    const bool autoCheckEnabled = m_repository.autoCheckEnabled;
    std::exception_ptr failure;
    try {
        co_await parts.locations.updateRepository(id, name, backend, secrets, autoBackupOnMount, autoCheckEnabled);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the parts are used at all. If they are gone, neither a message nor a
    // navigation call is possible.
    if (!partsAlive)
        co_return;
    // The sheet object can outlive its display, so existing and being shown are checked
    // separately.
    const bool shown = self && self->isShown();
    if (failure) {
        if (const std::optional<QString> listed = listedLocationName(failure)) {
            // The import's rule, said of an edit: nothing moved.
            const QString zh = QStringLiteral("存储位置「") + *listed + QStringLiteral("」已连接此仓库，此位置不会改到该地址；未保存任何更改。");
            const QString en = QStringLiteral("Storage location '") + *listed
                + QStringLiteral("' already connects to this repository, so this location is not moved there; "
                                 "nothing was saved.");
            parts.activity.showError(zh, en);
            parts.activity.appendLog(ActivityLogEntry::Level::warning, zh, en);
        } else {
            parts.activity.reportError(failure);
        }
        // The message moves into the sheet's banner; a sheet closed meanwhile leaves it in the
        // main window.
        if (shown) {
            // Read before dismissError. Both kinds of failure pass through the activity model
            // first, so this one place moves either message into the banner.
            self->m_sheetError = parts.activity.activeErrorMessage();
            parts.activity.dismissError();
        }
    } else if (shown) {
        // Only for a sheet still shown: closeSheet names no sheet, so after this one was closed it
        // could close another.
        parts.navigation.closeSheet();
    }
    // Checked again because closing the sheet may have ended it.
    if (self) {
        self->m_isSaving = false;
        emit self->changed();
    }
}

// MARK: Closing

void EditLocationSheetState::close()
{
    // An error shown through the activity model is dismissed with the sheet, so it does not remain
    // in the main window.
    m_parts.activity.dismissError();
    m_parts.navigation.closeSheet();
}

void EditLocationSheetState::exportRecoveryKit()
{
    // Before the keyring read is done nothing is known to be missing, so the export goes ahead.
    if (m_hasReadStoredSecrets && !m_hasStoredMasterKey) {
        m_sheetError = m_keyringUnreadable
            ? text("恢复文档需要主密钥，但密钥环已锁定：请解锁密钥环后重新打开此窗口。",
                   "The recovery kit needs the master key, and the keyring is locked: unlock it and open this sheet "
                   "again.")
            : text("恢复文档需要主密钥，但密钥环中没有：请先在上方输入主密钥并保存。",
                   "The recovery kit needs the master key, which the keyring lacks: enter it above and save first.");
        emit changed();
        return;
    }
    // Takes the profile the sheet was opened with, so unsaved edits in the form do not reach the
    // kit.
    m_parts.locations.exportRecoveryKitWithPanel(m_repository);
}

} // namespace halvet
