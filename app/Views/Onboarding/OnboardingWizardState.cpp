/*
 * Moves the first-run wizard between its four steps and turns what those steps hold into one
 * finishing run. The constructor builds the step states and funnels their changed signals into the
 * wizard's own, so the texts, pills and button states are recomputed from current values whenever
 * something moves. Step changes end in setStep, and the checks before it ask the location and key
 * steps whether the way on is open. At the end finish raises the finishing flag, runFinish takes
 * one snapshot of the inputs and awaits the flow, and the flag falls again if the wizard still
 * exists.
 */
#include "OnboardingWizardState.h"

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/CloudPlaceholderSwitch.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ScreenParts.h"
#include "Views/Components/ViewModelObserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace halvet {

// The result is filled by position, so this list has to follow the order in which Parts declares
// its fields. All but the last two entries are references, so those models must outlive the
// wizard.
OnboardingWizardState::Parts OnboardingWizardState::Parts::from(const ScreenParts &screen)
{
    return {screen.settings,   screen.systemStatus, screen.workspace, screen.activity,
            screen.navigation, screen.locations,    screen.plans,     screen.backups,
            screen.services.copyToPasteboard, screen.services.followMountTable};
}

// Members are initialised in the order the header declares them, and later ones lean on earlier
// ones: each step reads m_parts because parts has been moved from, the location step takes the
// plan's path cache and the key, and the key step takes the location's form. Reordering the
// declarations would hand out pointers that are not set yet. The step objects have this object as
// parent and are deleted with it.
OnboardingWizardState::OnboardingWizardState(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_fdaGuide(new FullDiskAccessGuideViewState(this))
    , m_key(new KeyDraft(this))
    , m_plan(new OnboardingPlanStepState(m_parts.settings, m_parts.navigation, m_parts.followMountTable, this))
    , m_location(new OnboardingLocationStepState(m_parts.settings, m_parts.locations, m_key, m_plan->pathProbes(), this))
    , m_keyStep(new OnboardingKeyStepState(m_parts.settings, m_parts.systemStatus, m_parts.activity, m_parts.locations,
                                           m_key, m_location->form(), this))
    , m_finishProgress(std::make_shared<OnboardingFinishFlow::Progress>())
{
    // The location step shows what a recovery kit filled in above the form.
    m_key->setNoticeAboveFields(true);
    // Without a clipboard function the key draft gets none, rather than a wrapper that would call
    // an empty function. The true marks the text as sensitive; the guide's command further down is
    // copied with false.
    if (m_parts.copyToPasteboard)
        m_key->setCopyToClipboard([copy = m_parts.copyToPasteboard](const QString &key) { copy(key, true); });
    // What the pills, Next and the finish allow follows every step.
    connect(m_location, &OnboardingLocationStepState::changed, this, &OnboardingWizardState::changed);
    connect(m_keyStep, &OnboardingKeyStepState::changed, this, &OnboardingWizardState::changed);
    connect(m_plan, &OnboardingPlanStepState::changed, this, &OnboardingWizardState::changed);
    // A local folder inside what the first plan backs up is warned of at the location step. The
    // plan's sources are asked for when a local folder is typed, so that making the wizard asks
    // the disk nothing.
    m_location->setBackedUpSources([plan = m_plan] { return OnboardingFinishFlow::planSources(plan->checkedSources()); });
    // Ticking a source can change whether the typed folder lies inside the backup, so the location
    // step is told even though none of its own fields changed.
    connect(m_plan, &OnboardingPlanStepState::changed, m_location, &OnboardingLocationStepState::backedUpSourcesChanged);

    m_fdaGuide->setActions({
        .refreshSystemSnapshot = [systemStatus = &m_parts.systemStatus] { systemStatus->refreshSystemSnapshot(); },
        .revealHomeFolder = [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath())); },
        .close = {},
    });
    // The lambda holds its own copy of the function, so it does not reach back into the wizard.
    if (m_parts.copyToPasteboard)
        m_fdaGuide->setCopyToClipboard(
            [copy = m_parts.copyToPasteboard](const QString &command) { copy(command, false); });
    // Pushes the language and the file-access reading into the two objects that keep their own
    // copy, then signals. The push comes first so that whoever reacts to the signal reads values
    // that already agree.
    const auto refresh = [this] {
        m_key->setLanguage(language());
        m_fdaGuide->setInputs(m_parts.systemStatus.systemSnapshot().hasFullDiskAccess, language());
        emit changed();
    };
    // Run once directly, so that the key and the guide have their language and reading before any
    // model reports a change.
    refresh();
    // The language, the file-access reading, whether a location exists (Back to Main) and the
    // error banner.
    (new ViewModelObserver(refresh, this))
        ->observe(&m_parts.settings, &SettingsModel::appLanguageChanged)
        ->observe(&m_parts.systemStatus, &SystemStatusModel::systemSnapshotChanged)
        ->observe(&m_parts.workspace, &WorkspaceModel::workspaceStateChanged)
        ->observe(&m_parts.activity, &ActivityFeed::activeErrorMessageChanged);
}

OnboardingWizardState::~OnboardingWizardState() = default;

void OnboardingWizardState::leaveScreen()
{
    // Signals only when stopTest returns true. The step and the entered values stay as they are.
    if (m_location->stopTest())
        emit changed();
}

AppLanguage OnboardingWizardState::language() const
{
    return m_parts.settings.appLanguage();
}

// The whole map is rebuilt on each read. Besides the language it depends on the mode, the chosen
// preset and whether a test is running, so a change in one of these has to reach the changed
// signal or the screen keeps old wording.
QVariantMap OnboardingWizardState::texts() const
{
    const bool importing = modeIsImport();
    return {
        {QStringLiteral("title"), text("欢迎使用 Halvet — 首次使用引导", "Welcome to Halvet — Setup")},
        {QStringLiteral("subtitle"), text("4 步完成文件访问权限、加密存储位置与首个备份计划配置",
                                          "Configure file access, storage location, and your first backup plan")},
        {QStringLiteral("backToMain"), text("返回主窗口", "Back to Main")},
        {QStringLiteral("dismiss"), text("关闭", "Dismiss")},
        {QStringLiteral("back"), QStringLiteral("← ") + text("上一步", "Back")},
        // Step 1.
        {QStringLiteral("step1Heading"), text("开启文件访问权限，防止漏备桌面与文档目录",
                                              "Grant File Access for Protected Folders")},
        {QStringLiteral("setUpLater"), text("暂不授权，稍后再说", "Set up later")},
        {QStringLiteral("nextToLocation"), text("下一步：选择存储位置 →", "Next: Storage Location →")},
        // Step 2.
        {QStringLiteral("step2Title"), text("添加首个存储位置", "Add First Storage Location")},
        {QStringLiteral("step2Subtitle"), text("支持全部 8 类主流后端，也可随时导入已有 Restic 仓库。",
                                               "All 8 storage providers supported; import existing repos anytime.")},
        {QStringLiteral("autofill"), text("从恢复文档 PDF 填入…", "Autofill from Recovery Kit PDF…")},
        {QStringLiteral("modeNew"), text("初始化新仓库", "New Repo")},
        {QStringLiteral("modeImport"), text("导入已有仓库", "Import Existing")},
        {QStringLiteral("presetName"), displayName(m_location->form()->draft().preset, language())},
        {QStringLiteral("test"), m_location->isTesting() ? text("测试中…", "Testing…") : text("测试连接", "Test Connection")},
        {QStringLiteral("cancel"), text("取消", "Cancel")},
        {QStringLiteral("nextToKey"), text("下一步：密钥配置 →", "Next: Key Setup →")},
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
        {QStringLiteral("confirmation"), text("我已妥善保存上述主密钥或应急恢复文档", "I have safely stored my encryption key")},
        {QStringLiteral("nextToPlan"), text("下一步：首个备份计划 →", "Next: Backup Plan →")},
        // Step 4.
        {QStringLiteral("step4Title"), text("配置首个备份计划", "Configure First Backup Plan")},
        {QStringLiteral("chooseSources"), text("+ 选择其他文件夹或文件…", "+ Choose Folder or File…")},
        {QStringLiteral("planNameLabel"), text("计划名称", "Plan Name")},
        {QStringLiteral("planNamePlaceholder"), text("我的主力备份计划", "Primary Computer Backup")},
        {QStringLiteral("scheduleLabel"), text("定时备份频率", "Schedule Frequency")},
        {QStringLiteral("devExcludes"), text("排除开发者构建缓存", "Exclude dev build caches")},
        {QStringLiteral("cloudExcludes"), text("跳过未下载云盘占位文件", "Skip cloud placeholders")},
        {QStringLiteral("cloudExcludesCaption"), CloudPlaceholderSwitch::caption(language())},
        {QStringLiteral("finish"), text("完成配置并开始首次备份 →", "Finish & Start Backup →")},
    };
}

// MARK: Shell

void OnboardingWizardState::setStep(int step)
{
    // Setting the current step again neither signals nor asks the disk. The number is not
    // range-checked here: the Back and Next methods pass constants, and selectPill checks its
    // argument first.
    if (step == m_step)
        return;
    m_step = step;
    // The folders step asks the disk again whenever it shows: a suggested folder may have been
    // made meanwhile.
    if (m_step == 4)
        m_plan->pathProbes().refresh();
    emit changed();
}

void OnboardingWizardState::setModeIsImport(bool import)
{
    // The mode is held by the key draft, not by the wizard. Until setImporting runs below,
    // modeIsImport still gives the old mode, also to code that modeChanged sets off.
    if (import == modeIsImport())
        return;
    m_location->modeChanged();
    // The key of the current mode is another one now: a confirmation given for the other key
    // does not hold for it.
    m_key->setImporting(import);
    emit changed();
}

// Joins step, mode, preset and SFTP sign-in method, so that a change in one of them yields a
// different string. Step 2 in import mode with password sign-in gives "2-true-", the preset's raw
// value and "-password"; a sign-in method other than password gives "ssh_key", also for presets
// that do not use SFTP.
QString OnboardingWizardState::focusToken() const
{
    const ProviderFormDraft &draft = m_location->form()->draft();
    return QString::number(m_step) + QLatin1Char('-') + (modeIsImport() ? QStringLiteral("true") : QStringLiteral("false"))
        + QLatin1Char('-') + rawValue(draft.preset) + QLatin1Char('-')
        + (draft.sftpAuthMethod == SFTPAuthMethod::password ? QStringLiteral("password") : QStringLiteral("ssh_key"));
}

bool OnboardingWizardState::showsBackToMain() const
{
    return !m_parts.workspace.workspaceState().repositories.isEmpty();
}

bool OnboardingWizardState::hasError() const
{
    return m_parts.activity.activeErrorMessage().has_value();
}

// Empty when there is no error. hasError is the one to ask whether a message is present, since it
// does not depend on the message's text.
QString OnboardingWizardState::errorMessage() const
{
    return m_parts.activity.activeErrorMessage().value_or(QString());
}

void OnboardingWizardState::dismissError()
{
    m_parts.activity.dismissError();
}

void OnboardingWizardState::backToMain()
{
    m_parts.navigation.showSurface(WorkspaceSurface::main);
}

// The steps are asked in order, so a complete key does not count while the connection is not
// valid: that gives 2. A valid connection with an incomplete key gives 3, and both valid give 4.
// The result is never below 2, which keeps file access optional.
int OnboardingWizardState::furthestReachableStep() const
{
    if (!m_location->connectionValid())
        return 2;
    return m_keyStep->isValid() ? 4 : 3;
}

QVariantList OnboardingWizardState::pills() const
{
    const QStringList titles{
        text("1. 文件访问权限", "1. File Access"),
        text("2. 添加存储位置", "2. Storage Location"),
        modeIsImport() ? text("3. 验证仓库密钥", "3. Unlock Key") : text("3. 密钥与恢复文档", "3. Encryption Key"),
        text("4. 首个备份计划", "4. First Backup Plan"),
    };
    // Worked out once, so the four pills agree with each other. Nothing pulls m_step back when an
    // earlier step becomes invalid: at step 4 with a connection that no longer holds, this is 2,
    // and pill 4 is current but not reachable.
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
    // The upper bound is at most 4, so a number beyond the last step is refused as well. A refused
    // pill leaves the error banner standing.
    if (step < 1 || step > furthestReachableStep())
        return;
    dismissError();
    setStep(step);
}


// MARK: Back and Next

void OnboardingWizardState::continueFromDiskAccess()
{
    setStep(2);
}

void OnboardingWizardState::backFromLocation()
{
    // setStep signals only when the step differs, so the signal at the end reports the stopped
    // test in either case.
    m_location->stopTest();
    setStep(1);
    emit changed();
}

void OnboardingWizardState::continueFromLocation()
{
    // Asked before the test is stopped, so the answer rests on the state the user saw. When it is
    // no, a running test is left alone.
    if (!m_location->connectionValid())
        return;
    m_location->stopTest();
    setStep(3);
    emit changed();
}

void OnboardingWizardState::backFromKey()
{
    setStep(2);
}

void OnboardingWizardState::continueFromKey()
{
    if (m_keyStep->isValid())
        setStep(4);
}

void OnboardingWizardState::backFromPlan()
{
    setStep(3);
}

// MARK: Finish

bool OnboardingWizardState::finishEnabled() const
{
    // Asks the location and the key again although both were passed on the way here, because the
    // mode and the form can change after their step was left. The finishing flag comes first and
    // settles the answer while a run is going.
    return !m_isFinishing && !m_plan->selectedSources().isEmpty() && m_location->connectionValid() && m_keyStep->isValid();
}

// Gives one reason at a time. On the last step the order is sources, location, key, so with
// nothing ticked and an incomplete key the user reads about the folders first. During a run the
// button is off but no reason is shown, and step 1 has none because its Next has no condition.
QString OnboardingWizardState::nextBlockedReason() const
{
    const auto locationReason = [this] {
        return m_location->connectionValid() ? QString() : m_location->form()->connectionBlockedReason();
    };
    switch (m_step) {
    case 2:
        return locationReason();
    case 3:
        return m_key->incompleteReason();
    case 4:
        if (m_isFinishing)
            return {};
        if (m_plan->selectedSources().isEmpty())
            return text("请先勾选至少一个要备份的文件夹", "Tick at least one folder to back up first");
        if (const QString location = locationReason(); !location.isEmpty())
            return location;
        return m_key->incompleteReason();
    default:
        return {};
    }
}

// Gathers the steps' values into one object for the flow. It checks nothing itself, so finish asks
// finishEnabled beforehand.
OnboardingFinishFlow::Inputs OnboardingWizardState::finishInputs() const
{
    const ProviderFormDraft &draft = m_location->form()->draft();
    OnboardingFinishFlow::Inputs inputs;
    inputs.importMode = modeIsImport();
    inputs.locationName = draft.resolvedDisplayName(language());
    inputs.backend = draft.buildBackend();
    // The key exactly as held: whitespace at either end is part of it.
    inputs.secrets = draft.buildSecrets(m_key->activeKey());
    inputs.autoBackupOnMount = draft.autoBackupOnMount;
    inputs.planName = m_plan->planName();
    inputs.schedule = m_plan->schedule();
    inputs.devExcludes = m_plan->devExcludes();
    inputs.cloudExcludes = m_plan->cloudExcludes();
    inputs.sourcePaths = m_plan->checkedSources();
    return inputs;
}

void OnboardingWizardState::finish()
{
    if (!finishEnabled())
        return;
    // At once, so that a second press before the run gets going is refused.
    m_isFinishing = true;
    emit changed();
    // Detached because no caller waits for the result; the run reports back through the finishing
    // flag.
    runFinish().detach();
}

// Sets the flag itself as well, since it can be called without finish; in that case finishEnabled
// is not asked. The guard pointer is taken before the first wait because the wizard can be deleted
// during it.
AsyncTask<> OnboardingWizardState::runFinish()
{
    const QPointer<OnboardingWizardState> self(this);
    m_isFinishing = true;
    emit changed();
    // Read before the wait and kept in the coroutine, so edits made in the wizard during the run
    // do not reach it.
    const OnboardingFinishFlow::Inputs inputs = finishInputs();
    // The run goes on when the wizard leaves the screen meanwhile.
    const OnboardingFinishFlow::Parts parts{m_parts.activity, m_parts.locations, m_parts.plans, m_parts.backups,
                                            m_parts.settings};
    // The progress object is shared and belongs to the wizard, not to one run, so a second finish
    // from the same wizard is handed the same one.
    co_await OnboardingFinishFlow::run(parts, inputs, m_finishProgress);
    // After the wait this object may be gone, so members are touched only through the guard, which
    // turns null when the wizard is deleted.
    if (self) {
        self->m_isFinishing = false;
        emit self->changed();
    }
}

} // namespace halvet
