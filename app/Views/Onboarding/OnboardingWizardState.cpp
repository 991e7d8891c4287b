#include "OnboardingWizardState.h"

#include "Views/Components/ProviderTiles.h"
#include "Views/Components/SourcePathPicker.h"
#include "Views/Components/ViewModelObserver.h"
#include "ViewModels/BackupWorkbenchViewModel.h"

#include "Services/DefaultFileFilter.h"
#include "Storage/TildeExpansion.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace halvet {

namespace {

using P = StorageProviderPreset;

bool existsAt(const QString &path)
{
    return QFileInfo::exists(TildeExpansion::expand(path));
}

} // namespace

const QStringList &OnboardingWizardState::defaultSourceCandidates()
{
    static const QStringList candidates{
        QStringLiteral("~/Documents"), QStringLiteral("~/Desktop"),     QStringLiteral("~/.ssh"),
        QStringLiteral("~/.kube"),     QStringLiteral("~/.gitconfig"), QStringLiteral("~/Workspaces"),
    };
    return candidates;
}

QStringList OnboardingWizardState::initialExistingDefaultPaths()
{
    QStringList existing;
    for (const QString &candidate : defaultSourceCandidates()) {
        if (candidate == QLatin1String("~/Workspaces"))
            continue;
        if (existsAt(candidate))
            existing.append(candidate);
    }
    if (existing.isEmpty())
        return {QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")};
    return existing;
}

OnboardingWizardState::OnboardingWizardState(BackupWorkbenchViewModel *viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_fdaGuide(new FullDiskAccessGuideViewState(this))
    , m_form(new ProviderFormFieldsViewState(this))
    , m_key(new KeyDraft(this))
    , m_finishProgress(std::make_shared<OnboardingFinishFlow::Progress>())
{
    const QStringList initial = initialExistingDefaultPaths();
    m_selectedSources = QSet<QString>(initial.begin(), initial.end());

    m_form->setLanguage(language());
    ProviderFormDraft draft;
    draft.applyDefaults(P::cloudflareR2, language());
    m_form->setInitialDraft(draft);
    connect(m_form, &ProviderFormFieldsViewState::draftChanged, this, &OnboardingWizardState::clearTestOutcome);
    connect(m_form, &ProviderFormFieldsViewState::changed, this, &OnboardingWizardState::changed);

    // The export notice names the kit of the old key.
    m_key->setOnKeyChange([this] { m_step3ExportNotice.reset(); });
    m_key->setCopyToClipboard([viewModel = m_viewModel](const QString &key) {
        if (viewModel)
            viewModel->copyToPasteboard(key, true);
    });
    connect(m_key, &KeyDraft::changed, this, &OnboardingWizardState::changed);

    m_fdaGuide->setActions({
        [viewModel = m_viewModel] {
            if (viewModel)
                viewModel->refreshSystemSnapshot();
        },
        [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath())); },
        {},
    });
    const auto refresh = [this] {
        if (!m_viewModel)
            return;
        m_form->setLanguage(language());
        m_key->setLanguage(language());
        m_fdaGuide->setInputs(m_viewModel->systemSnapshot().hasFullDiskAccess, language());
        emit changed();
    };
    refresh();
    if (viewModel)
        new ViewModelObserver(viewModel, refresh, this);
}

OnboardingWizardState::~OnboardingWizardState()
{
    m_test.stop();
}

void OnboardingWizardState::leaveScreen()
{
    if (!m_test.isTesting())
        return;
    m_test.stop();
    emit changed();
}

AppLanguage OnboardingWizardState::language() const
{
    return m_viewModel ? m_viewModel->appLanguage() : AppLanguage::en;
}

QString OnboardingWizardState::text(const char *zh, const char *en) const
{
    return localized(language(), QString::fromUtf8(zh), QString::fromUtf8(en));
}

QVariantMap OnboardingWizardState::texts() const
{
    const bool importing = modeIsImport();
    return {
        {QStringLiteral("title"), text("欢迎使用 Halvet — 首次使用引导", "Welcome to Halvet — Setup")},
        {QStringLiteral("subtitle"), text("4 步完成磁盘权限、加密存储位置与首个备份计划配置",
                                          "Configure disk access, storage location, and your first backup plan")},
        {QStringLiteral("backToMain"), text("返回主窗口", "Back to Main")},
        {QStringLiteral("dismiss"), text("关闭", "Dismiss")},
        {QStringLiteral("back"), QStringLiteral("← ") + text("上一步", "Back")},
        // Step 1.
        {QStringLiteral("step1Heading"), text("开启完全磁盘访问权限，防止漏备桌面与文稿目录",
                                              "Grant Full Disk Access for Protected Folders")},
        {QStringLiteral("setUpLater"), text("暂不授权，稍后再说", "Set up later")},
        {QStringLiteral("nextToLocation"), text("下一步：选择存储位置 →", "Next: Storage Location →")},
        // Step 2.
        {QStringLiteral("step2Title"), text("添加首个存储位置", "Add First Storage Location")},
        {QStringLiteral("step2Subtitle"), text("支持全部 8 类主流后端，也可随时导入已有 Restic 仓库。",
                                               "All 8 storage providers supported; import existing repos anytime.")},
        {QStringLiteral("autofill"), text("从恢复文档 PDF 填入…", "Autofill from Recovery Kit PDF…")},
        {QStringLiteral("modeNew"), text("初始化新仓库", "New Repo")},
        {QStringLiteral("modeImport"), text("导入已有仓库", "Import Existing")},
        {QStringLiteral("presetName"), displayName(m_form->draft().preset, language())},
        {QStringLiteral("test"), isTesting() ? text("测试中…", "Testing…") : text("测试连接", "Test Connection")},
        {QStringLiteral("cancel"), text("取消", "Cancel")},
        {QStringLiteral("nextToKey"), text("下一步：密钥配置 →", "Next: Key Setup →")},
        {QStringLiteral("recoveryKitDialogTitle"), text("选择应急恢复文档 PDF", "Choose Recovery Kit PDF")},
        // Step 3.
        {QStringLiteral("step3Title"), importing ? text("输入已有仓库密码或主密钥", "Enter Repository Passphrase")
                                                 : text("保存加密密钥与应急恢复文档", "Save Encryption Key & Recovery Kit")},
        {QStringLiteral("step3HelpTopic"), importing ? QStringLiteral("master_key") : QStringLiteral("recovery_kit")},
        {QStringLiteral("step3Subtitle"), text("零知识加密：密钥丢失后无人能找回或解密历史数据。",
                                               "Zero-knowledge encryption: keep your key safe offline.")},
        {QStringLiteral("randomKey"), text("260-bit 随机密钥", "260-bit Random")},
        {QStringLiteral("customKey"), text("自定义密码", "Custom Password")},
        {QStringLiteral("passphrasePlaceholder"),
         text("输入原仓库加密密码或 HALV-... 主密钥…", "Enter repository password or key…")},
        {QStringLiteral("customKeyPlaceholder"), text("输入至少 16 位高强度密码…", "Enter strong passphrase…")},
        {QStringLiteral("regenerate"), text("重新生成", "Regenerate")},
        {QStringLiteral("copy"), text("复制", "Copy")},
        {QStringLiteral("export"), text("导出恢复文档 PDF…", "Export Recovery Kit PDF…")},
        {QStringLiteral("showKey"), text("显示", "Show")},
        {QStringLiteral("hideKey"), text("隐藏", "Hide")},
        {QStringLiteral("confirmation"), text("我已妥善保存上述主密钥或应急恢复文档", "I have safely stored my encryption key")},
        {QStringLiteral("nextToPlan"), text("下一步：首个备份计划 →", "Next: Backup Plan →")},
        // Step 4.
        {QStringLiteral("step4Title"), text("配置首个备份计划", "Configure First Backup Plan")},
        {QStringLiteral("chooseSources"), text("+ 选择其他文件夹或文件…", "+ Choose Folder or File…")},
        {QStringLiteral("planNameLabel"), text("计划名称", "Plan Name")},
        {QStringLiteral("planNamePlaceholder"), text("我的主力备份计划", "Primary Mac Backup")},
        {QStringLiteral("scheduleLabel"), text("定时备份频率", "Schedule Frequency")},
        {QStringLiteral("devExcludes"), text("排除开发者构建缓存", "Exclude dev build caches")},
        {QStringLiteral("cloudExcludes"), text("跳过未下载云盘占位文件", "Skip cloud placeholders")},
        {QStringLiteral("finish"), text("完成配置并开始首次备份 →", "Finish & Start Backup →")},
    };
}

// MARK: Shell

void OnboardingWizardState::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit changed();
}

void OnboardingWizardState::setModeIsImport(bool import)
{
    if (import == modeIsImport())
        return;
    m_test.stop();
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError.reset();
    m_key->clearRecoveryKitNotice();
    // The key of the current mode is another one now: a confirmation given for the other key
    // does not hold for it.
    m_key->setImporting(import);
    emit changed();
}

QString OnboardingWizardState::focusToken() const
{
    const ProviderFormDraft &draft = m_form->draft();
    return QString::number(m_step) + QLatin1Char('-') + (modeIsImport() ? QStringLiteral("true") : QStringLiteral("false"))
        + QLatin1Char('-') + rawValue(draft.preset) + QLatin1Char('-')
        + (draft.sftpAuthMethod == SFTPAuthMethod::password ? QStringLiteral("password") : QStringLiteral("ssh_key"));
}

bool OnboardingWizardState::showsBackToMain() const
{
    return m_viewModel && !m_viewModel->workspaceState().repositories.isEmpty();
}

bool OnboardingWizardState::hasError() const
{
    return m_viewModel && m_viewModel->activeErrorMessage().has_value();
}

QString OnboardingWizardState::errorMessage() const
{
    return m_viewModel ? m_viewModel->activeErrorMessage().value_or(QString()) : QString();
}

void OnboardingWizardState::dismissError()
{
    if (m_viewModel)
        m_viewModel->setActiveErrorMessage(std::nullopt);
}

void OnboardingWizardState::backToMain()
{
    if (m_viewModel)
        m_viewModel->setSurface(WorkspaceSurface::main);
}

int OnboardingWizardState::furthestReachableStep() const
{
    if (!connectionValid())
        return 2;
    return isStep3Valid() ? 4 : 3;
}

QVariantList OnboardingWizardState::pills() const
{
    const QStringList titles{
        text("1. 磁盘访问授权", "1. Disk Access"),
        text("2. 添加存储位置", "2. Storage Location"),
        modeIsImport() ? text("3. 验证仓库密钥", "3. Unlock Key") : text("3. 密钥与恢复文档", "3. Encryption Key"),
        text("4. 首个备份计划", "4. First Backup Plan"),
    };
    const int furthest = furthestReachableStep();
    QVariantList pills;
    for (int step = 1; step <= 4; ++step) {
        pills.append(QVariantMap{
            {QStringLiteral("step"), step},
            {QStringLiteral("title"), titles.at(step - 1)},
            {QStringLiteral("reachable"), step <= furthest},
            {QStringLiteral("current"), step == m_step},
        });
    }
    return pills;
}

void OnboardingWizardState::selectPill(int step)
{
    if (step < 1 || step > furthestReachableStep())
        return;
    dismissError();
    setStep(step);
}

void OnboardingWizardState::continueFromDiskAccess()
{
    setStep(2);
}

// MARK: Step 2

QVariantList OnboardingWizardState::tiles() const
{
    return ProviderTiles::list(m_form->draft().preset, language(), true);
}

void OnboardingWizardState::pickPreset(const QString &presetRaw)
{
    const std::optional<P> preset = storageProviderPresetFromRaw(presetRaw);
    if (!preset)
        return;
    // Also the tile already selected empties the form.
    m_form->resetForPreset(*preset);
    clearTestOutcome();
}

void OnboardingWizardState::clearTestOutcome()
{
    if (!m_testVerified && !m_testStatusMessage && !m_testError)
        return;
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError.reset();
    emit changed();
}

QString OnboardingWizardState::verificationText() const
{
    if (m_testVerified)
        return m_testStatusMessage.value_or(QStringLiteral("✓ ") + text("连接验证通过", "Verified"));
    return m_testError.value_or(QString());
}

bool OnboardingWizardState::connectionValid() const
{
    return m_form->draft().isConnectionValid(false);
}

bool OnboardingWizardState::testEnabled() const
{
    return !isTesting() && connectionValid();
}

void OnboardingWizardState::startConnectionTest()
{
    if (!testEnabled() || !m_viewModel)
        return;
    const auto [generation, cancel] = m_test.begin();
    m_testError.reset();
    m_testStatusMessage.reset();
    emit changed();

    const ProviderFormDraft &draft = m_form->draft();
    const QString password = m_key->activeKey().isEmpty() ? placeholderTestPassword() : m_key->activeKey();
    probe(generation, draft.buildBackend(), draft.buildSecrets(password), cancel).detach();
}

AsyncTask<> OnboardingWizardState::probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets,
                                         std::stop_token cancel)
{
    const QPointer<OnboardingWizardState> self(this);
    const LocationConnectionTest::Outcome outcome =
        co_await LocationConnectionTest::probe(m_viewModel, std::move(backend), std::move(secrets), std::move(cancel));
    if (!self)
        co_return;
    // The mode as it is when the result arrives.
    const auto verdict = [self](const ConnectionProbeResult &result) -> LocationConnectionTest::Verdict {
        const bool importing = self->modeIsImport();
        const AppLanguage language = self->language();
        const QString count = QString::number(result.snapshotCount);
        switch (result.kind) {
        case ConnectionProbeResult::Kind::existingRepositoryUnlocked:
            if (importing)
                return {true, localized(language, QStringLiteral("✓ 连接验证通过（") + count + QStringLiteral(" 个快照）"),
                                        QStringLiteral("✓ Verified (") + count + QStringLiteral(" snapshots)"))};
            return {false, localized(language,
                                     QStringLiteral("路径已存在仓库（") + count + QStringLiteral(" 快照），请改用导入或更换前缀"),
                                     QStringLiteral("Repo exists (") + count
                                         + QStringLiteral(" snapshots); import or change prefix"))};
        case ConnectionProbeResult::Kind::emptyLocationReadyToInitialize:
            if (importing)
                return {false, self->text("存储已连通，但该路径无已有仓库", "Reachable, but no existing repo at path")};
            return {true, self->text("✓ 凭证与路径连通，可初始化", "✓ Reachable & ready to initialize")};
        case ConnectionProbeResult::Kind::existingRepositoryRequiresKey:
            if (importing)
                return {true, self->text("✓ 已发现加密仓库（下一步输入密码解锁）", "✓ Encrypted repo detected (enter key next)")};
            return {false, self->text("路径已存在其他仓库，请改用导入或更换前缀", "Existing encrypted repo at path; change prefix")};
        }
        return {};
    };
    if (!self->m_test.finish(generation, outcome, self->language(), verdict))
        co_return;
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

void OnboardingWizardState::cancelConnectionTest()
{
    if (!m_test.cancel(language()))
        return;
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_testError = m_test.message();
    emit changed();
}

void OnboardingWizardState::backFromLocation()
{
    m_test.stop();
    setStep(1);
    emit changed();
}

void OnboardingWizardState::continueFromLocation()
{
    if (!connectionValid())
        return;
    m_test.stop();
    setStep(3);
    emit changed();
}

void OnboardingWizardState::beginRecoveryKitAutofill()
{
    m_key->clearRecoveryKitNotice();
    m_testError.reset();
    emit changed();
}

void OnboardingWizardState::autofillFromRecoveryKitPDF(const QUrl &file)
{
    m_key->readRecoveryKit(file, [this](const std::optional<ParsedRecoveryKit> &kit, const QString &failure) {
        if (kit) {
            applyRecoveryKit(*kit);
        } else {
            m_testError = failure;
            emit changed();
        }
    });
}

void OnboardingWizardState::applyRecoveryKit(const ParsedRecoveryKit &kit)
{
    ProviderFormDraft draft = m_form->draft();
    draft.apply(kit);
    m_form->setDraft(draft);
    m_testVerified = false;
    m_testStatusMessage.reset();
    m_key->applyRecoveryKit(kit, m_form->draft().preset);
    emit changed();
}

// MARK: Step 3

bool OnboardingWizardState::customExportEnabled() const
{
    return !m_key->masterKey().trimmed().isEmpty();
}

bool OnboardingWizardState::isStep3Valid() const
{
    return m_key->isComplete();
}

RecoveryKitPayload OnboardingWizardState::draftRecoveryKitPayload() const
{
    const ProviderFormDraft &draft = m_form->draft();
    const RepositoryBackend backend = draft.buildBackend();
    RecoveryKitPayload payload;
    payload.repositoryName = draft.resolvedDisplayName(language());
    payload.resticRepositoryURI = backend.resticURI();
    payload.masterKey = m_key->activeKey();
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
        const S3BackendConfig &config = *backend.s3Config();
        payload.providerName = displayName(config.preset);
        if (!config.region.isEmpty())
            payload.s3Region = config.region;
        payload.s3BucketLookup = config.bucketLookup;
        break;
    }
    }
    // What is known of the restic program, never a version it might not be.
    const std::optional<EngineBinaryInfo> info = m_viewModel ? m_viewModel->binaryInfo() : std::nullopt;
    payload.resticVersion = info && !info->version.isEmpty() ? info->version : QStringLiteral("unknown");
    payload.generatedAt = QDateTime::currentDateTimeUtc();
    return payload;
}

void OnboardingWizardState::exportDraftRecoveryKitPDF()
{
    if (!m_viewModel || m_isExporting)
        return;
    runDraftRecoveryKitExport().detach();
}

AsyncTask<> OnboardingWizardState::runDraftRecoveryKitExport()
{
    const QPointer<OnboardingWizardState> self(this);
    const QPointer<BackupWorkbenchViewModel> viewModel = m_viewModel;
    std::optional<RecoveryKitPayload> payload;
    try {
        payload = draftRecoveryKitPayload();
    } catch (...) {
        viewModel->reportError(std::current_exception());
        co_return;
    }
    m_isExporting = true;
    const std::optional<QString> written = co_await viewModel->exportDraftRecoveryKitWithPanel(*payload);
    if (!self)
        co_return;
    self->m_isExporting = false;
    if (!written)
        co_return;
    // The confirmation and the notice hold only for the key the kit was written with.
    if (self->m_key->activeKey() == payload->masterKey) {
        self->m_key->setConfirmed(true);
        self->m_step3ExportNotice = self->text("✓ 已导出恢复文档 PDF 至 ", "✓ Exported Recovery Kit PDF to ")
            + QFileInfo(*written).fileName();
    }
    emit self->changed();
}

void OnboardingWizardState::backFromKey()
{
    setStep(2);
}

void OnboardingWizardState::continueFromKey()
{
    if (isStep3Valid())
        setStep(4);
}

// MARK: Step 4

void OnboardingWizardState::setPlanName(const QString &name)
{
    if (name == m_planName)
        return;
    m_planName = name;
    emit changed();
}

int OnboardingWizardState::scheduleIndex() const
{
    return int(allPlanSchedules().indexOf(m_schedule));
}

void OnboardingWizardState::setScheduleIndex(int index)
{
    const QList<PlanSchedule> &schedules = allPlanSchedules();
    if (index < 0 || index >= schedules.size() || schedules.at(index) == m_schedule)
        return;
    m_schedule = schedules.at(index);
    emit changed();
}

QStringList OnboardingWizardState::scheduleTitles() const
{
    QStringList titles;
    for (PlanSchedule schedule : allPlanSchedules())
        titles.append(displayName(schedule, language()));
    return titles;
}

QStringList OnboardingWizardState::sourceList() const
{
    QStringList list;
    for (const QString &candidate : defaultSourceCandidates()) {
        if (existsAt(candidate) || m_selectedSources.contains(candidate))
            list.append(candidate);
    }
    list.append(m_customFolders);
    list.append(QStringList(m_selectedSources.begin(), m_selectedSources.end()));
    list.removeDuplicates();
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return list;
}

QVariantList OnboardingWizardState::sourceRows() const
{
    QVariantList rows;
    for (const QString &path : sourceList()) {
        rows.append(QVariantMap{
            {QStringLiteral("path"), path},
            {QStringLiteral("isFile"), DefaultFileFilter::isSingleFileSourcePath(path)},
            {QStringLiteral("checked"), m_selectedSources.contains(path)},
        });
    }
    return rows;
}

void OnboardingWizardState::setSourceChecked(const QString &path, bool checked)
{
    if (checked == m_selectedSources.contains(path))
        return;
    if (checked)
        m_selectedSources.insert(path);
    else
        m_selectedSources.remove(path);
    emit changed();
}

void OnboardingWizardState::addPickedPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    for (const QString &path : paths) {
        if (!m_customFolders.contains(path))
            m_customFolders.append(path);
        m_selectedSources.insert(path);
    }
    emit changed();
}

void OnboardingWizardState::chooseSources()
{
    if (!m_picker) {
        m_picker = new SourcePathPicker(this);
        connect(m_picker, &SourcePathPicker::picked, this, &OnboardingWizardState::addPickedPaths);
    }
    m_picker->open(SourcePathPicker::Mode::FoldersAndFiles);
}

void OnboardingWizardState::setDevExcludes(bool on)
{
    if (on == m_devExcludes)
        return;
    m_devExcludes = on;
    emit changed();
}

void OnboardingWizardState::setCloudExcludes(bool on)
{
    if (on == m_cloudExcludes)
        return;
    m_cloudExcludes = on;
    emit changed();
}

void OnboardingWizardState::backFromPlan()
{
    setStep(3);
}

// MARK: Finish

bool OnboardingWizardState::finishEnabled() const
{
    return !m_isFinishing && !m_selectedSources.isEmpty() && connectionValid() && isStep3Valid();
}

OnboardingFinishFlow::Inputs OnboardingWizardState::finishInputs() const
{
    const ProviderFormDraft &draft = m_form->draft();
    OnboardingFinishFlow::Inputs inputs;
    inputs.importMode = modeIsImport();
    inputs.locationName = draft.resolvedDisplayName(language());
    inputs.backend = draft.buildBackend();
    // The key exactly as held: whitespace at either end is part of it.
    inputs.secrets = draft.buildSecrets(m_key->activeKey());
    inputs.autoBackupOnMount = draft.autoBackupOnMount;
    inputs.planName = m_planName;
    inputs.schedule = m_schedule;
    inputs.devExcludes = m_devExcludes;
    inputs.cloudExcludes = m_cloudExcludes;
    for (const QString &path : sourceList()) {
        if (m_selectedSources.contains(path))
            inputs.sourcePaths.append(path);
    }
    return inputs;
}

void OnboardingWizardState::finish()
{
    if (!finishEnabled() || !m_viewModel)
        return;
    // At once, so that a second press before the run gets going is refused.
    m_isFinishing = true;
    emit changed();
    runFinish().detach();
}

AsyncTask<> OnboardingWizardState::runFinish()
{
    const QPointer<OnboardingWizardState> self(this);
    m_isFinishing = true;
    emit changed();
    const OnboardingFinishFlow::Inputs inputs = finishInputs();
    // The run goes on when the wizard leaves the screen meanwhile.
    co_await OnboardingFinishFlow::run(m_viewModel, inputs, m_finishProgress);
    if (self) {
        self->m_isFinishing = false;
        emit self->changed();
    }
}

} // namespace halvet
