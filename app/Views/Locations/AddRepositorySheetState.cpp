/*
 * Keeps the add-location sheet consistent while its form, key and mode change, and carries the
 * result of a submission to the next screen. The constructor wires the flow: a form edit withdraws
 * the test result and the notice of a listed repository and works out the folder warning again,
 * while a key edit stops a test of other values. The mode itself is stored in the key draft, so
 * both change together. Submission is a coroutine that copies its input before it first waits,
 * then checks that the object, its parts and the sheet are still there before it writes or
 * navigates.
 */
#include "AddRepositorySheetState.h"

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ProviderTiles.h"
#include "Views/Components/ScreenParts.h"

#include "Engine/NestedRepositoryFolders.h"

namespace halvet {

namespace {

using P = StorageProviderPreset;

} // namespace

AddRepositorySheetState::Parts AddRepositorySheetState::Parts::from(const ScreenParts &screen)
{
    // Aggregate initialization: the values must stand in the order in which the struct declares
    // its fields. The workspace is held by reference and has to outlive the sheet's state.
    return {LocationSheetState::Parts::from(screen), screen.workspace, screen.services.copyToPasteboard,
            screen.services.followMountTable};
}

// The base class is initialized first and still reads `returningToPlanDraft`; the member
// initializer moves it away afterwards. Past that point the body must use the member, not the
// parameter.
AddRepositorySheetState::AddRepositorySheetState(Parts parts, std::optional<PlanDraft> returningToPlanDraft,
                                                 QObject *parent)
    : LocationSheetState(parts.sheet, ActiveSheet::addLocation(returningToPlanDraft), parent)
    , m_workspace(parts.workspace)
    , m_returningToPlanDraft(std::move(returningToPlanDraft))
    , m_key(new KeyDraft(this))
    , m_pathProbes(new PathProbeCache(this))
{
    // The starting values go in before the connections below are made, so that filling them in
    // runs none of those slots.
    ProviderFormDraft initial;
    initial.applyDefaults(P::cloudflareR2, language());
    m_form->setInitialDraft(initial);
    // Clearing the listed notice on a form edit also ends offersClose(), which turns the primary
    // button from closing the sheet back into submitting.
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &AddRepositorySheetState::clearTestResult);
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &AddRepositorySheetState::clearListedNotice);
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &AddRepositorySheetState::updateLocalPathWarning);

    m_key->setLanguage(language());
    connect(m_key, &KeyDraft::changed, this, &AddRepositorySheetState::changed);
    // Unlike a form edit, a key edit asks for neither the test message nor the listed notice to be
    // cleared; it just ends a running test whose values no longer match.
    connect(m_key, &KeyDraft::changed, this, &AddRepositorySheetState::stopTestOfOtherValues);
    connect(&m_parts.settings, &SettingsModel::appLanguageChanged, m_key, [this] { m_key->setLanguage(language()); });
    // The warning is stored as finished text. It depends on the language, the stored plans and
    // where links lead, so a change of any of these has to build it again.
    connect(&m_parts.settings, &SettingsModel::appLanguageChanged, this, &AddRepositorySheetState::updateLocalPathWarning);
    connect(&m_workspace, &WorkspaceModel::workspaceStateChanged, this, &AddRepositorySheetState::updateLocalPathWarning);
    connect(m_pathProbes, &PathProbeCache::updated, this, &AddRepositorySheetState::updateLocalPathWarning);
    m_pathProbes->refreshOnChangesOf(m_parts.navigation, parts.followMountTable);
    // Calling an empty std::function throws, so the key draft gets a copy action only where the
    // screen supplies one. The `true` marks the copied key as sensitive.
    if (parts.copyToPasteboard)
        m_key->setCopyToClipboard([copy = parts.copyToPasteboard](const QString &key) { copy(key, true); });
}

AddRepositorySheetState::~AddRepositorySheetState() = default;

QVariantMap AddRepositorySheetState::texts() const
{
    // The map is built anew on each read, so a caption that depends on the mode, the test or the
    // notice reaches the screen only if the code that changes that state emits changed().
    const bool importing = mode() == Mode::importExisting;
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
        {QStringLiteral("test"), isTesting() ? text("测试中…", "Testing…") : text("测试连接", "Test Connection")},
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
         offersClose()
             ? (returning ? text("← 返回备份计划", "← Back to Plan") : text("关闭", "Close"))
             : (returning ? text("保存并选用此位置", "Save & Select Location") : text("保存并添加存储位置", "Save Storage Location"))},
    };
}

// MARK: Mode and provider

QString AddRepositorySheetState::modeRaw() const
{
    return mode() == Mode::initialize ? QStringLiteral("initialize") : QStringLiteral("importExisting");
}

void AddRepositorySheetState::setModeRaw(const QString &raw)
{
    // A string that is neither of the two modes is ignored and leaves the mode as it is.
    if (raw == QLatin1String("initialize"))
        setMode(Mode::initialize);
    else if (raw == QLatin1String("importExisting"))
        setMode(Mode::importExisting);
}

void AddRepositorySheetState::setMode(Mode mode)
{
    // Choosing the current mode again must not stop a running test or wipe an error or notice.
    if (mode == this->mode())
        return;
    // A verdict depends on the mode: a repository found is good for an import and bad for a new
    // one. A test or message from the old mode would therefore mislead in the new one.
    m_test.stop();
    m_test.clearMessage();
    m_sheetError.reset();
    m_listedLocationName.reset();
    // The other mode's key is in effect: the confirmation was for the old one.
    m_key->setImporting(mode == Mode::importExisting);
    emit changed();
}

QVariantList AddRepositorySheetState::tiles() const
{
    return ProviderTiles::list(m_form->draft().preset, language(), false);
}

void AddRepositorySheetState::pickPreset(const QString &presetRaw)
{
    // An unknown preset name gives no value, and the form then stays untouched.
    const std::optional<P> preset = storageProviderPresetFromRaw(presetRaw);
    if (!preset)
        return;
    // Also the tile already selected clears the form.
    m_form->resetForPreset(*preset);
    // Called directly, so that the old result goes without relying on the reset to report a
    // changed draft.
    clearTestResult();
}

QString AddRepositorySheetState::focusToken() const
{
    // The token changes with the choices that decide which fields show, not with typing into them.
    // Switching from a random to a custom key, for example, changes its end from "-true" to
    // "-false".
    const ProviderFormDraft &draft = m_form->draft();
    return QStringList{modeRaw(), rawValue(draft.preset), rawValue(draft.sftpAuthMethod),
                       m_key->useRandomKey() ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QLatin1Char('-'));
}

// MARK: Recovery kit

void AddRepositorySheetState::beginRecoveryKitAutofill()
{
    // The previous error and kit notice go before a file is chosen, so neither can be taken for
    // the outcome of the next kit. They stay gone if no file is picked.
    m_sheetError.reset();
    m_key->clearRecoveryKitNotice();
    emit changed();
}

void AddRepositorySheetState::chooseRecoveryKit()
{
    beginRecoveryKitAutofill();
    m_key->chooseRecoveryKit([this](const QUrl &file) { autofillFromRecoveryKitPDF(file); });
}

void AddRepositorySheetState::autofillFromRecoveryKitPDF(const QUrl &file)
{
    // The answer arrives through the callback: either a kit, which fills the sheet, or a failure
    // text.
    m_key->readRecoveryKit(file, [this](const std::optional<ParsedRecoveryKit> &kit, const QString &failure) {
        if (kit) {
            applyRecoveryKit(*kit);
        } else {
            // A kit that could not be read changes neither the form nor the key; the failure shows
            // as the sheet's error.
            m_sheetError = failure;
            emit changed();
        }
    });
}

void AddRepositorySheetState::applyRecoveryKit(const ParsedRecoveryKit &kit)
{
    // The kit is applied to a copy that is then set as a whole, so the form never holds a
    // half-filled draft.
    ProviderFormDraft draft = m_form->draft();
    draft.apply(kit);
    m_form->setDraft(draft);
    m_test.clearMessage();
    // The preset is read back from the form after the kit went in, so the key draft works with the
    // provider now selected and not the one before.
    m_key->applyRecoveryKit(kit, m_form->draft().preset);
    emit changed();
}

// MARK: Local folder

void AddRepositorySheetState::updateLocalPathWarning()
{
    const ProviderFormDraft &draft = m_form->draft();
    // Paths are resolved through the cache, and its updated signal runs this method again, so a
    // warning based on older knowledge of the links is corrected later.
    const NestedRepositoryFolders::Resolver resolve = m_pathProbes->realPathProbe();
    QString warning;
    // The plan being edited comes first, with the sources of its unsaved draft. If it backs up
    // /data and the folder is /data/repo, the warning names /data and the search of stored plans
    // below is skipped.
    if (draft.preset == P::local && m_returningToPlanDraft) {
        if (const std::optional<QString> source =
                NestedRepositoryFolders::containingSource(draft.localPath, m_returningToPlanDraft->cleanedSources(), resolve))
            warning = localized(language(), QStringLiteral("此文件夹位于本计划备份的「%1」之内：备份时将跳过仓库所在的文件夹。").arg(*source),
                                QStringLiteral("This folder lies inside '%1', which this plan backs up: its backups leave "
                                               "the repository's folder out.")
                                    .arg(*source));
    }
    if (draft.preset == P::local && warning.isEmpty()) {
        // For a new plan, or without a draft, this is empty and equals no plan's id, so every
        // stored plan is considered.
        const std::optional<QUuid> returningPlan =
            m_returningToPlanDraft ? m_returningToPlanDraft->existingPlanID : std::nullopt;
        for (const BackupPlan &plan : m_workspace.workspaceState().plans) {
            // The stored version of the plan being edited is passed over, because its draft was
            // checked above and its sources may differ from the stored ones.
            if (plan.id == returningPlan)
                continue;
            const std::optional<QString> source = NestedRepositoryFolders::containingSource(draft.localPath, plan.sourcePaths, resolve);
            if (!source)
                continue;
            // Both values go into one arg() call, which fills the places by number, so the Chinese
            // text may name %2 first. A folder name that itself contains "%2" is not filled in
            // again, as it would be with chained calls.
            warning = localized(language(),
                                QStringLiteral("此文件夹位于计划「%2」备份的「%1」之内：该计划备份时将跳过仓库所在的文件夹。")
                                    .arg(*source, plan.name),
                                QStringLiteral("This folder lies inside '%1', which the plan '%2' backs up: that "
                                               "plan's backups leave the repository's folder out.")
                                    .arg(*source, plan.name));
            // The first plan that matches is the one named; further matches are not listed.
            break;
        }
    }
    // Also set when empty, which removes a warning that no longer applies.
    m_form->setLocalPathWarning(warning);
}

// MARK: Connection test

bool AddRepositorySheetState::testEnabled() const
{
    // The key is not asked for: an existing repository can be tested before its passphrase is
    // typed, and verdictOf() has an answer for that case.
    return !isTesting() && m_form->draft().isConnectionValid(false);
}

void AddRepositorySheetState::clearTestResult()
{
    // An edit that leaves the probed values the same lets a running test go on. The stop is done
    // first and kept in a variable, and clearMessage() stands first in the condition, so that both
    // steps run whatever the other returns.
    const bool stopped = m_test.stopUnlessTesting(testSubject());
    if (m_test.clearMessage() || stopped)
        emit changed();
}

void AddRepositorySheetState::clearListedNotice()
{
    // This runs on each form edit, so it emits only when there was a notice to withdraw.
    if (!m_listedLocationName)
        return;
    m_listedLocationName.reset();
    emit changed();
}

std::optional<LocationConnectionTest::Subject> AddRepositorySheetState::testSubject() const
{
    return LocationConnectionTest::subjectOf(m_form->draft(), m_key->activeKey());
}

void AddRepositorySheetState::stopTestOfOtherValues()
{
    if (m_test.stopUnlessTesting(testSubject()))
        emit changed();
}

void AddRepositorySheetState::startConnectionTest()
{
    std::optional<LocationConnectionTest::Subject> subject = testSubject();
    if (!testEnabled() || !subject)
        return;
    // begin() has to read the subject before its backend and secrets are moved into the probe
    // below. The generation and the stop token tie that probe to this test, so a later one can
    // replace it.
    const auto [generation, cancel] = m_test.begin(*subject);
    m_test.clearMessage();
    emit changed();
    probe(generation, std::move(subject->backend), std::move(subject->secrets), cancel).detach();
}

LocationConnectionTest::Verdict AddRepositorySheetState::verdictOf(const ConnectionProbeResult &result) const
{
    // The mode and the passphrase as they are when the result arrives.
    const bool importing = mode() == Mode::importExisting;
    // The same finding can pass in one mode and fail in the other. An unlocked repository with 3
    // snapshots gives "✓ Verified (3 snapshots)" for an import, but for a new repository a failure
    // that suggests switching the mode or the prefix.
    switch (result.kind) {
    case ConnectionProbeResult::Kind::existingRepositoryUnlocked: {
        const QString count = QString::number(result.snapshotCount);
        const QString snapshots = englishCount(result.snapshotCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"));
        if (importing)
            return {true, localized(language(), QStringLiteral("✓ 连接验证通过（") + count + QStringLiteral(" 个快照）"),
                                    QStringLiteral("✓ Verified (") + snapshots + QStringLiteral(")"))};
        return {false, localized(language(),
                                 QStringLiteral("该路径已存在仓库（") + count
                                     + QStringLiteral(" 个快照），请切换「导入已有仓库」或更换子目录前缀"),
                                 QStringLiteral("Existing repo found (") + snapshots
                                     + QStringLiteral("); switch to Import or change prefix"))};
    }
    case ConnectionProbeResult::Kind::emptyLocationReadyToInitialize:
        if (importing)
            return {false, text("存储已连通，但该路径下未发现已有 restic 仓库（若首次使用请切换「初始化新仓库」）",
                                "Reachable, but no existing repo at this path (switch to New Repo)")};
        return {true, text("✓ 凭证与存储路径连通（空目录，可初始化新仓库）", "✓ Reachable & ready to initialize")};
    case ConnectionProbeResult::Kind::existingRepositoryRequiresKey:
        if (!importing)
            return {false, text("该路径已存在其他加密仓库，请切换「导入已有仓库」或更换子目录前缀",
                                "Existing encrypted repo at path; switch to Import or change prefix")};
        // A passphrase of nothing but spaces counts as not entered yet, so finding the repository
        // is a success. With a passphrase entered, the same result means that it did not unlock
        // the repository.
        if (m_key->activeKey().trimmed().isEmpty())
            return {true, text("✓ 存储连通并发现加密仓库（请在下方输入仓库密码完成解锁）", "✓ Repo detected; enter passphrase below")};
        return {false, text("存储已连通，但下方填写的仓库密码不匹配", "Storage reachable, but repository passphrase is incorrect")};
    case ConnectionProbeResult::Kind::bucketMissing:
        return LocationConnectionTest::bucketMissingVerdict(result.bucket, !importing, language());
    }
    // The switch has no default, so that a compiler can warn about a kind added without a case. A
    // value outside the cases ends here.
    return {};
}

// MARK: Submission

bool AddRepositorySheetState::canSubmit() const
{
    // The test is optional: neither a missing nor a failed verdict keeps the location from being
    // submitted.
    return m_form->draft().isConnectionValid(false) && m_key->isComplete();
}

QString AddRepositorySheetState::sheetNotice() const
{
    if (!m_listedLocationName)
        return {};
    return localized(language(),
                     QStringLiteral("存储位置「") + *m_listedLocationName
                         + QStringLiteral("」已连接此仓库，无需重复导入；已在列表中为您选中它。"),
                     QStringLiteral("Storage location '") + *m_listedLocationName
                         + QStringLiteral("' already connects to this repository: it is in the list and selected, and "
                                          "nothing was imported."));
}

QString AddRepositorySheetState::submitBlockedReason() const
{
    // In both states a reason would be wrong: a running submission needs no input, and the button
    // that closes the sheet is enabled whatever the form holds.
    if (m_isSubmitting || offersClose())
        return {};
    if (const QString connection = m_form->connectionBlockedReason(); !connection.isEmpty())
        return connection;
    return m_key->incompleteReason();
}

bool AddRepositorySheetState::asksForKeyConfirmation() const
{
    // While the key is blank, the box is not yet what the user has to deal with, so it is not
    // asked for.
    return !m_isSubmitting && m_form->draft().isConnectionValid(false) && !m_key->activeKey().trimmed().isEmpty()
        && !m_key->confirmed();
}

void AddRepositorySheetState::submit()
{
    // submitEnabled() is true in this state as well, so without this branch another press would
    // run the import again.
    if (offersClose()) {
        cancelAndReturn();
        return;
    }
    // Also turns away a call made while a submission is running.
    if (!submitEnabled())
        return;
    runSubmission().detach();
}

AsyncTask<> AddRepositorySheetState::runSubmission()
{
    // The sheet's state can be deleted while the coroutine waits. After a co_await, members may be
    // reached only through `self`, once it was checked, and the models through the local `parts`.
    const QPointer<AddRepositorySheetState> self(this);
    // The parts end together with the view model: the one awaited stands for them all.
    const LocationSheetState::Parts parts = m_parts;
    const QPointer<LocationOperations> partsAlive(&parts.locations);
    m_isSubmitting = true;
    m_sheetError.reset();
    emit changed();

    // What the form holds now; later edits do not change this submission.
    const ProviderFormDraft &draft = m_form->draft();
    // `draft` merely refers to the form's own data, so all that is needed is copied out of it
    // before the first co_await, and it is not used after that.
    const RepositoryBackend backend = draft.buildBackend();
    const RepositorySecrets secrets = draft.buildSecrets(m_key->activeKey());
    const QString name = draft.resolvedDisplayName(language());
    const bool autoBackupOnMount = draft.autoBackupOnMount;
    const std::optional<PlanDraft> returnDraft = m_returningToPlanDraft;

    // Three outcomes follow from these two: `listed` set means the repository was in the list
    // already, `profile` set means a location was added, and neither means failure.
    std::optional<RepositoryProfile> profile;
    std::optional<QString> listed;
    if (mode() == Mode::importExisting) {
        const auto imported
            = co_await parts.locations.importStorageLocation(name, backend, secrets, autoBackupOnMount);
        if (imported && imported->wasListed)
            listed = imported->location.name;
        else if (imported)
            profile = imported->location;
    } else {
        profile = co_await parts.locations.createStorageLocation(name, backend, secrets, autoBackupOnMount,
                                                                 !returnDraft.has_value());
    }
    // A sheet closed meanwhile moves the window nowhere: the location is stored all the same.
    if (!self || !partsAlive)
        co_return;
    // The object can outlive its time on screen. Then neither an error nor a notice is written;
    // just the busy state ends.
    if (!self->isShown()) {
        self->m_isSubmitting = false;
        emit self->changed();
        co_return;
    }

    if (listed) {
        // Nothing failed: the sheet says where the repository is and offers to close.
        self->m_listedLocationName = listed;
    } else if (!profile) {
        // The message moves from the activity feed into the sheet. It is read before the feed is
        // told to dismiss it.
        self->m_sheetError = parts.activity.activeErrorMessage();
        parts.activity.dismissError();
    } else if (!returnDraft) {
        parts.navigation.selectSidebar(SidebarSelection::location(profile->id));
        parts.navigation.closeSheet();
    } else {
        PlanDraft draftToReturnTo = *returnDraft;
        // The new location joins the plan's destinations once: [A] becomes [A, B], and a list that
        // already holds B stays as it is.
        if (!draftToReturnTo.destinationIDs.contains(profile->id))
            draftToReturnTo.destinationIDs.append(profile->id);
        // The editor reopens on its destinations, where the added location belongs.
        draftToReturnTo.activeTab = PlanEditorTab::destinations;
        parts.navigation.showSheet(ActiveSheet::planEditor(draftToReturnTo));
    }
    // Closing or replacing the sheet above may have deleted this object, so `self` is checked a
    // second time.
    if (self) {
        self->m_isSubmitting = false;
        emit self->changed();
    }
}

// MARK: Closing

void AddRepositorySheetState::cancelAndReturn()
{
    // The test is stopped before the sheet goes. The plan editor gets its draft back as it was
    // handed in, with no destination added.
    m_test.stop();
    m_parts.activity.dismissError();
    if (m_returningToPlanDraft)
        m_parts.navigation.showSheet(ActiveSheet::planEditor(*m_returningToPlanDraft));
    else
        m_parts.navigation.closeSheet();
}

} // namespace halvet
