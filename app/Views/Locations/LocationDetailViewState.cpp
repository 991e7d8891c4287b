/*
 * Gathers what a location's page shows from several view models into one Inputs value and derives
 * the header, banner, alert and busy texts from it. attach() wires this up: readers fill the
 * fields when a part signals, setInputs() stores them, settles m_status and emits inputsChanged if
 * something differs, and the getters answer from those two. Clicks go the other way, through
 * m_actions, whose functions are tested before use and do no work once the view models are gone.
 * The card states read through this same object, so they follow the same inputs.
 */
#include "LocationDetailViewState.h"

#include "Views/Components/BackupFailureTexts.h"

#include "LocationDetailCardsState.h"
#include "LocationMaintenanceCardState.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/MaintenanceModel.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "Views/Components/BackupFailureTexts.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Components/RepositoryAddress.h"
#include "Views/Components/ScreenParts.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

#include "Engine/SSHFailureReason.h"

#include <QPointer>

namespace halvet {

namespace {

using Kind = LocationConnectionStatus::Kind;

// Whether two inputs show the same (the functions are taken as equal: they only read the view
// model, whose changes come with a new status revision).
bool sameInputs(const LocationDetailViewState::Inputs &a, const LocationDetailViewState::Inputs &b)
{
    // A field added to Inputs has to be added here as well, or a change in it alone would emit no
    // signal and the page would keep showing the old value.
    return a.language == b.language && a.location == b.location && a.repositories == b.repositories
        && a.plans == b.plans && a.statusRevision == b.statusRevision && a.activeErrorMessage == b.activeErrorMessage
        && a.isCheckingIntegrity == b.isCheckingIntegrity && a.checkingRepositoryID == b.checkingRepositoryID
        && a.isApplyingRetentionPrune == b.isApplyingRetentionPrune && a.pruningRepositoryID == b.pruningRepositoryID
        && a.pruneLockWait == b.pruneLockWait
        && a.isBackingUp == b.isBackingUp && a.activeBackupRepositoryID == b.activeBackupRepositoryID
        && a.lastRetentionSummary == b.lastRetentionSummary
        && a.isShowingSoleDestinationAlert == b.isShowingSoleDestinationAlert
        && a.soleDestinationAlertPlans == b.soleDestinationAlertPlans
        && a.soleDestinationBlockedRepoName == b.soleDestinationBlockedRepoName;
}

QColor tintColor(StatusTint tint)
{
    // The palette is read at each call, so a color asked for after a theme change is already the
    // new one.
    return statusColor(tint, Theme::shared()->palette());
}

// A task with no work in it, for actions that must return a task although the view models are
// gone.
AsyncTask<> finished()
{
    co_return;
}

// The same for actions whose task yields a bool: it only hands back the given value.
AsyncTask<bool> answered(bool value)
{
    co_return value;
}

template <typename T>
std::optional<T> entryOf(const QHash<QUuid, T> &map, const QUuid &key)
{
    // One lookup serves both the test and the value, and a missing key gives nullopt, which stays
    // distinct from an entry that holds an empty value.
    const auto found = map.constFind(key);
    return found == map.constEnd() ? std::nullopt : std::optional<T>(*found);
}

} // namespace

LocationDetailViewState::Parts LocationDetailViewState::Parts::from(const ScreenParts &screen)
{
    // The values are matched by position, so their order must follow the order in which Parts
    // declares its members.
    return {screen.settings,    screen.workspace, screen.systemStatus, screen.activity,   screen.backups,
            screen.maintenance, screen.locations, screen.navigation,   screen.browser, screen.plans};
}

LocationDetailViewState::LocationDetailViewState(QObject *parent)
    : QObject(parent)
{
    // The cards' state takes this object as its QObject parent, which deletes it, and connects to
    // inputsChanged in its constructor. It is made before the connection below, so on a change its
    // signal goes out before the page's own.
    m_cards = new LocationDetailCardsState(this);
    m_maintenance = new LocationMaintenanceCardState(this);
    connect(this, &LocationDetailViewState::inputsChanged, this, &LocationDetailViewState::changed);
    // Tints come from the palette and not from the inputs, so a theme change must make the
    // bindings read again by itself.
    connect(Theme::shared(), &Theme::colorsChanged, this, &LocationDetailViewState::changed);
}

LocationDetailViewState::~LocationDetailViewState() = default;

void LocationDetailViewState::attach(Parts parts, const QUuid &locationID)
{
    // The parts end together with the view model: one stands for them all.
    const QPointer<WorkspaceModel> alive(&parts.workspace);
    // Reads into a copy of m_inputs, so setInputs() still has the old values to compare with. The
    // check of alive comes first because the readers use the parts without testing them again.
    const auto readInputs = [this, alive] {
        if (!alive)
            return;
        Inputs inputs = m_inputs;
        inputs.statusRevision = m_statusRevision;
        m_readers.readInto(inputs);
        setInputs(std::move(inputs));
    };
    // The status is read again only when something it depends on changed.
    const auto withStatus = [this, readInputs] {
        // The revision is raised before the read, which copies it into the inputs. The new number
        // makes sameInputs() fail, so inputsChanged goes out even when no plain field differs, as
        // after a drive change. Raised afterwards, the number would only be noticed at the next
        // read.
        ++m_statusRevision;
        readInputs();
    };
    // Each field the page reads, with the signals of its part that tell of its change and how the
    // page reads again then.
    m_readers.follow(this, withStatus, [parts, alive](Inputs &inputs) {
        inputs.language = parts.settings.appLanguage();
        // The page keeps this function and may call it after the view models are gone, so it tests
        // alive itself and gives an empty string then.
        inputs.formatRelativeDate = [parts, alive](const QDateTime &date) {
            return alive ? parts.settings.formatRelativeDate(date) : QString();
        };
    }, &parts.settings, &SettingsModel::appLanguageChanged);
    // The location is looked up by ID at each read, so edits to it arrive here without a new
    // attach().
    m_readers.follow(this, withStatus, [parts, alive, locationID](Inputs &inputs) {
        const PersistedWorkspaceState &workspace = parts.workspace.workspaceState();
        // Cleared first, since the inputs start as a copy of the old ones: a location removed from
        // the workspace would otherwise stay on the page.
        inputs.location.reset();
        for (const RepositoryProfile &location : workspace.repositories) {
            if (location.id == locationID)
                inputs.location = location;
        }
        inputs.repositories = workspace.repositories;
        inputs.plans = workspace.plans;
        // Stored as a function and called by setInputs(), after all fields have been read, so the
        // status is asked for the location just found.
        inputs.connectionStatus = [parts, alive](const RepositoryProfile &location) {
            return alive ? parts.workspace.connectionStatus(location) : LocationConnectionStatus::connected();
        };
    }, &parts.workspace, &WorkspaceModel::workspaceStateChanged, &WorkspaceModel::credentialCompletenessByRepoIDChanged,
           &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged);
    // A drive that comes or goes changes no field, only the status.
    m_readers.follow(this, withStatus, {}, &parts.systemStatus, &SystemStatusModel::drivesChanged);
    // From here on the sources use readInputs, which leaves the revision alone. Their fields are
    // compared by value, so a signal that brings the same values and the same status causes no
    // redraw.
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.activeErrorMessage = parts.activity.activeErrorMessage();
    }, &parts.activity, &ActivityFeed::activeErrorMessageChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.isBackingUp = parts.backups.isBackingUp();
        inputs.activeBackupRepositoryID = parts.backups.activeBackupRepositoryID();
    }, &parts.backups, &BackupRunsModel::isBackingUpChanged, &BackupRunsModel::activeBackupRepositoryIDChanged);
    // Check and prune state is read for all locations, with the ID of the one being worked on; the
    // getters compare that ID where it matters.
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.isCheckingIntegrity = parts.maintenance.isCheckingIntegrity();
        inputs.checkingRepositoryID = parts.maintenance.checkingRepositoryID();
    }, &parts.maintenance, &MaintenanceModel::isCheckingIntegrityChanged, &MaintenanceModel::checkingRepositoryIDChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.isApplyingRetentionPrune = parts.maintenance.isApplyingRetentionPrune();
        inputs.pruningRepositoryID = parts.maintenance.pruningRepositoryID();
    }, &parts.maintenance, &MaintenanceModel::isApplyingRetentionPruneChanged,
           &MaintenanceModel::pruningRepositoryIDChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.pruneLockWait = parts.maintenance.pruneLockWait();
    }, &parts.maintenance, &MaintenanceModel::pruneLockWaitChanged);
    // Only this location's summary is kept, so a new summary for another location leaves the
    // inputs equal.
    m_readers.follow(this, readInputs, [parts, locationID](Inputs &inputs) {
        inputs.lastRetentionSummary = entryOf(parts.maintenance.lastRetentionSummaryByRepoID(), locationID);
    }, &parts.maintenance, &MaintenanceModel::lastRetentionSummaryByRepoIDChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.isShowingSoleDestinationAlert = parts.locations.isShowingSoleDestinationAlert();
        inputs.soleDestinationAlertPlans = parts.locations.soleDestinationAlertPlans();
        inputs.soleDestinationBlockedRepoName = parts.locations.soleDestinationBlockedRepoName();
    }, &parts.locations, &LocationOperations::isShowingSoleDestinationAlertChanged,
           &LocationOperations::soleDestinationAlertPlansChanged,
           &LocationOperations::soleDestinationBlockedRepoNameChanged);
    // The first fill, as the connections above report only later changes. It comes before
    // setActions(), so getters and commands have to cope with actions that are not set yet.
    readInputs();

    Actions actions;
    actions.openSheet = [parts, alive](const ActiveSheet &sheet) {
        if (alive)
            parts.navigation.showSheet(sheet);
    };
    actions.openRestoreBrowser = [parts, alive](const QUuid &id) {
        if (alive)
            parts.browser.openRestoreBrowser(id);
    };
    actions.dismissError = [parts, alive] {
        if (alive)
            parts.activity.dismissError();
    };
    actions.openEditPlanEditor = [parts, alive](const BackupPlan &plan, PlanEditorTab tab) {
        if (alive)
            parts.plans.openEditPlanEditor(plan, tab);
    };
    actions.dismissSoleDestinationAlert = [parts, alive] {
        if (alive)
            parts.locations.dismissSoleDestinationAlert();
    };
    actions.toggleAutoBackupOnMount = [parts, alive](const RepositoryProfile &location, bool enabled) {
        if (alive)
            parts.locations.toggleAutoBackupOnMount(location, enabled);
    };
    actions.toggleAutoCheck = [parts, alive](const RepositoryProfile &location) {
        if (alive)
            parts.locations.toggleAutoCheck(location);
    };
    // Returns a finished task instead of nothing, so a caller can detach it without asking whether
    // the view models still exist.
    actions.runIntegrityCheck = [parts, alive](QUuid id) {
        return alive ? parts.maintenance.runIntegrityCheck(id, std::nullopt) : finished();
    };
    actions.cancelIntegrityCheck = [parts, alive] {
        if (alive)
            parts.maintenance.cancelIntegrityCheck();
    };
    actions.cancelRetentionPrune = [parts, alive] {
        if (alive)
            parts.maintenance.cancelRetentionPrune();
    };
    actions.exportRecoveryKit = [parts, alive](const RepositoryProfile &location) {
        if (alive)
            parts.locations.exportRecoveryKitWithPanel(location);
    };
    actions.runManualRetentionPrune = [parts, alive](QUuid id, RetentionPreset preset) {
        return alive ? parts.maintenance.runManualRetentionPrune(id, preset) : finished();
    };
    // With the view models gone the answer is false, so it is not taken for a successful unlock.
    actions.unlockRepository = [parts, alive](QUuid id) {
        return alive ? parts.locations.unlockRepository(id) : answered(false);
    };
    actions.backUpPlanNow = [parts, alive](const QUuid &planID) {
        if (alive)
            parts.backups.startBackup(planID, true);
    };
    // Here too false is the answer when the view models are gone, so the caller gets no go-ahead.
    actions.prepareRemoveStorageLocation = [parts, alive](const RepositoryProfile &location) {
        return alive ? parts.locations.prepareRemoveStorageLocation(location) : answered(false);
    };
    actions.confirmRemoveStorageLocation = [parts, alive](const RepositoryProfile &location) {
        return alive ? parts.locations.confirmRemoveStorageLocation(location) : finished();
    };
    // Gives back a function to run later, not the secrets. It is empty once the view models are
    // gone, so the caller must test it: calling an empty std::function throws.
    actions.storedSecretsReader = [parts, alive](const QUuid &id) {
        return alive ? parts.locations.storedSecretsReader(id) : std::function<StoredSecretsReading()>();
    };
    // Like the secrets reader, it may return an empty function that must be tested before the
    // call. The stop token lets the caller ask a running preview to end.
    actions.retentionPreviewer = [parts, alive](const QUuid &id, RetentionPreset preset) {
        return alive ? parts.maintenance.retentionPreviewer(id, preset)
                     : std::function<RetentionPreview(std::stop_token)>();
    };
    setActions(std::move(actions));
}

void LocationDetailViewState::setInputs(Inputs inputs)
{
    // Must be compared before the move in the next step, which overwrites the old inputs.
    const bool same = sameInputs(m_inputs, inputs);
    m_inputs = std::move(inputs);
    // Read once per change: a drive's status reads the mount table.
    LocationConnectionStatus status = m_inputs.location && m_inputs.connectionStatus
        ? m_inputs.connectionStatus(*m_inputs.location)
        : LocationConnectionStatus::connected();
    // While this location's own prune waits for another program's lock, the prune's card tells
    // the wait and whose lock it is; a lock an earlier run met is the one it waits out, so the
    // header does not tell it a second time.
    if (status.kind() == Kind::repositoryLocked && m_inputs.pruneLockWait && m_inputs.isApplyingRetentionPrune
        && m_inputs.pruningRepositoryID == location().id)
        status = LocationConnectionStatus::connected();
    // std::exchange stores the new status and returns the old one, which is then compared. The
    // status needs its own test, as sameInputs() cannot see it: when this location's prune starts
    // to wait, for example, the kind can turn from repositoryLocked to connected.
    const bool sameStatus = std::exchange(m_status, status) == status;
    if (!same || !sameStatus)
        emit inputsChanged();
}

const RepositoryProfile &LocationDetailViewState::location() const
{
    // The reference points into m_inputs, so it describes the present location only until the next
    // setInputs(). Code that needs a value for longer takes a copy, as linkedPlans() does with the
    // ID.
    return m_inputs.location ? *m_inputs.location : m_noLocation;
}

LocationConnectionStatus LocationDetailViewState::connectionStatus() const
{
    return m_status;
}

bool LocationDetailViewState::isAvailable() const
{
    const Kind kind = connectionStatus().kind();
    // Errors, locks and failed backups still count as available, so a check can be tried again
    // after one. Left out are unmounted, credentialsIncomplete, notReadYet and
    // keyringNotAnswering, where the drive or the secrets are absent or not known yet.
    return kind == Kind::connected || kind == Kind::connectionError || kind == Kind::repositoryLocked
        || kind == Kind::serverNotAnswering || kind == Kind::waitingForLock || kind == Kind::backupFailed;
}

QList<BackupPlan> LocationDetailViewState::linkedPlans() const
{
    QList<BackupPlan> linked;
    const QUuid id = location().id;
    for (const BackupPlan &plan : m_inputs.plans) {
        // Paused plans count as linked. A plan found in both lists is still added once, and the
        // order of the plans is kept.
        if (plan.destinationIDs.contains(id) || plan.pausedDestinationIDs.contains(id))
            linked.append(plan);
    }
    return linked;
}

bool LocationDetailViewState::isMaintenanceBusy() const
{
    // A check or prune counts whatever location it works on, a backup only when it writes to this
    // one. With a backup running to another location and nothing else, the result is false.
    return m_inputs.isCheckingIntegrity || m_inputs.isApplyingRetentionPrune
        || (m_inputs.isBackingUp && m_inputs.activeBackupRepositoryID == location().id);
}

QString LocationDetailViewState::maintenanceBusyReason() const
{
    // Gives no reason when the location is absent or unavailable, since waiting for the other work
    // to end would not make it usable.
    if (!hasLocation() || !isAvailable())
        return {};
    // Several kinds of work can run at once and the first match wins: backup to this location,
    // then check, then prune. isBusyWithPrune() repeats this order and must change with it.
    if (m_inputs.isBackingUp && m_inputs.activeBackupRepositoryID == location().id)
        return text("正在向此位置备份，备份结束后才能校验或清理。",
                    "A backup is writing to this location; you can check or prune it when it ends.");
    if (m_inputs.isCheckingIntegrity)
        return text("正在进行完整性校验，结束后才能开始新的校验或清理。",
                    "An integrity check is running; you can start a check or a prune when it ends.");
    if (m_inputs.isApplyingRetentionPrune)
        return text("正在清理旧快照，结束后才能开始校验或新的清理。",
                    "A retention prune is running; you can start a check or another prune when it ends.");
    return {};
}

bool LocationDetailViewState::isBusyWithPrune() const
{
    // The reasons in the order maintenanceBusyReason() gives them.
    return m_inputs.isApplyingRetentionPrune && !m_inputs.isCheckingIntegrity
        && !(m_inputs.isBackingUp && m_inputs.activeBackupRepositoryID == location().id);
}

QString LocationDetailViewState::presetRaw() const
{
    return rawValue(location().backend.preset());
}

QString LocationDetailViewState::address() const
{
    return hasLocation() ? RepositoryAddress::of(location().backend) : QString();
}

QString LocationDetailViewState::editConnectionText() const
{
    return text("编辑连接参数…", "Edit Connection…");
}

QString LocationDetailViewState::browseRestoreText() const
{
    return text("浏览历史快照与恢复 →", "Browse & Restore →");
}

QString LocationDetailViewState::statusText() const
{
    const LocationConnectionStatus status = connectionStatus();
    // The plain "Connected" needs a snapshot as well. A connected location without one goes on to
    // LocationStatusPresentation, like the other kinds.
    if (status.kind() == Kind::connected && location().lastSnapshotID)
        return text("连接正常", "Connected");
    return LocationStatusPresentation::of(status, m_inputs.language).text;
}

QColor LocationDetailViewState::statusTint() const
{
    switch (connectionStatus().kind()) {
    case Kind::connected:
        return tintColor(StatusTint::green);
    case Kind::unmounted:
        return tintColor(StatusTint::secondary);
    case Kind::credentialsIncomplete:
        return tintColor(StatusTint::orange);
    case Kind::connectionError:
    case Kind::backupFailed:
        return tintColor(StatusTint::red);
    case Kind::repositoryLocked:
    case Kind::serverNotAnswering:
    case Kind::waitingForLock:
        return tintColor(StatusTint::orange);
    // These two kinds leave the switch and get the secondary tint below, so a state that is not
    // known yet looks neither good nor bad.
    case Kind::notReadYet:
    case Kind::keyringNotAnswering:
        break;
    }
    return tintColor(StatusTint::secondary);
}

qreal LocationDetailViewState::statusFillOpacity() const
{
    // Pairs with statusBorderOpacity(): an unmounted location has only an outline (fill 0, border
    // 0.35), the other kinds only a fill (0.14, border 0).
    return connectionStatus().kind() == Kind::unmounted ? 0 : 0.14;
}

qreal LocationDetailViewState::statusBorderOpacity() const
{
    return connectionStatus().kind() == Kind::unmounted ? 0.35 : 0;
}

bool LocationDetailViewState::showsErrorMessage() const
{
    // A failure of this location that its banner already tells (a check that met a changed
    // host key) is said once, in the banner with its way out.
    return m_inputs.activeErrorMessage.has_value() && *m_inputs.activeErrorMessage != bannerDetail();
}

QString LocationDetailViewState::errorMessage() const
{
    return m_inputs.activeErrorMessage.value_or(QString());
}

QString LocationDetailViewState::dismissText() const
{
    return text("关闭", "Dismiss");
}

QString LocationDetailViewState::bannerKind() const
{
    const LocationConnectionStatus status = connectionStatus();
    // The result is empty for a page without a location and for the kinds connected and
    // notReadYet. The other banner texts are empty for these two kinds as well, so the lists have
    // to stay in step.
    return !hasLocation() || status.kind() == Kind::connected || status.kind() == Kind::notReadYet ? QString()
                                                                                                  : status.name();
}

QString LocationDetailViewState::bannerSymbol() const
{
    switch (connectionStatus().kind()) {
    case Kind::unmounted:
        return QStringLiteral("externaldrive.badge.minus");
    case Kind::credentialsIncomplete:
    case Kind::keyringNotAnswering:
        return QStringLiteral("key.fill");
    case Kind::connectionError:
    case Kind::repositoryLocked:
    case Kind::serverNotAnswering:
    case Kind::waitingForLock:
    case Kind::backupFailed:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::connected:
    case Kind::notReadYet:
        break;
    }
    return {};
}

QColor LocationDetailViewState::bannerTint() const
{
    const Kind kind = connectionStatus().kind();
    // Taken out before the general rule, which would make it orange. Unmounted does turn orange
    // here, although statusTint() shows it in the secondary tint.
    if (kind == Kind::keyringNotAnswering)
        return tintColor(StatusTint::secondary);
    return tintColor(kind == Kind::connectionError || kind == Kind::backupFailed ? StatusTint::red : StatusTint::orange);
}

qreal LocationDetailViewState::bannerFillOpacity() const
{
    const Kind kind = connectionStatus().kind();
    // The red banners are filled slightly more faintly than the others, 0.09 against 0.1. The two
    // kinds are the same that bannerTint() colors red.
    return kind == Kind::connectionError || kind == Kind::backupFailed ? 0.09 : 0.1;
}

QString LocationDetailViewState::bannerTitle() const
{
    switch (connectionStatus().kind()) {
    case Kind::unmounted:
        return text("存储位置当前状态：磁盘未连接", "Storage Location Status: Disk Not Connected");
    case Kind::credentialsIncomplete:
        return text("需要补填访问密钥", "Access Credentials Required");
    case Kind::connectionError:
        return text("最近一次连接或备份异常", "Recent Connection or Backup Error");
    case Kind::repositoryLocked:
        return text("检测到仓库锁冲突", "Repository Locked");
    case Kind::serverNotAnswering:
        return text("服务器无响应", "Server Not Answering");
    case Kind::waitingForLock:
        return text("正在等待仓库锁", "Waiting for the Repository Lock");
    case Kind::backupFailed:
        // A failed backup has several possible causes, so title, detail and button are all chosen
        // from the failure stored in the status.
        return BackupFailureTexts::bannerTitle(connectionStatus().failure(), m_inputs.language);
    case Kind::keyringNotAnswering:
        return text("密钥环无响应", "Keyring not answering");
    case Kind::connected:
    case Kind::notReadYet:
        break;
    }
    return {};
}

QString LocationDetailViewState::bannerDetail() const
{
    const LocationConnectionStatus status = connectionStatus();
    switch (status.kind()) {
    case Kind::unmounted:
        return text("接入硬盘后即可读取快照、校验与恢复数据。", "Connect drive to browse snapshots, verify, or restore.");
    case Kind::credentialsIncomplete:
        return text("当前密钥环中缺少完整访问密钥（如 Secret Access Key），请先补填保存后再执行备份、校验或浏览快照。",
                    "Keyring is missing required credentials (such as Secret Access Key). Add them before running "
                    "backups or browsing snapshots.");
    case Kind::connectionError:
    case Kind::repositoryLocked:
        // Passed on word for word: showsErrorMessage() compares this text with the active error to
        // avoid telling it twice.
        return status.message();
    case Kind::serverNotAnswering:
        // The backup's requests, or those of other work on the location (a check, a prune, an
        // unlock, a listing).
        if (m_inputs.isBackingUp && m_inputs.activeBackupRepositoryID == location().id)
            return text("备份会一直重试，直到服务器重新响应。", "The backup keeps retrying until the server answers again.");
        // Only says that work goes on retrying. The status's own message is shown separately, by
        // bannerCause().
        return text("此位置上的操作会一直重试，直到服务器重新响应。",
                    "Work on this location keeps retrying until the server answers again.");
    case Kind::waitingForLock:
        return status.message();
    case Kind::backupFailed:
        // The location's name and address go along, so the text can be made for this location and
        // not only for the kind of failure.
        return BackupFailureTexts::detail(status.failure(), status.message(), location().name, address(),
                                          m_inputs.language);
    case Kind::keyringNotAnswering:
        return text("密钥环尚未应答，此位置的密钥是否齐全暂不可知。密钥环应答后（例如解锁后）将自动重新读取，到期的计划会等待它。",
                    "The keyring has not answered yet, so whether this location's secrets are complete is not known. "
                    "They are read again by themselves once the keyring answers (when it is unlocked, say); due plans "
                    "wait for it.");
    case Kind::connected:
    case Kind::notReadYet:
        break;
    }
    return {};
}

QString LocationDetailViewState::bannerCause() const
{
    const LocationConnectionStatus status = connectionStatus();
    // Limited to serverNotAnswering because the other kinds that carry a message already use it in
    // bannerDetail(); giving it here too would repeat it.
    return status.kind() == Kind::serverNotAnswering ? status.message() : QString();
}

bool LocationDetailViewState::bannerDetailSelectable() const
{
    return connectionStatus().isError();
}

QString LocationDetailViewState::bannerButtonText() const
{
    // Each text promises what triggerBannerButton() does for the same kind, so a case changed here
    // must be changed there. Empty means that a click has nothing to do.
    switch (connectionStatus().kind()) {
    case Kind::credentialsIncomplete:
        return text("立即补填密钥…", "Complete Credentials…");
    case Kind::connectionError:
        return asksForHostKeyProbe() ? text("探测主机密钥…", "Probe Host Key…") : editConnectionText();
    case Kind::repositoryLocked:
        return text("清理陈旧锁", "Unlock");
    case Kind::backupFailed:
        switch (BackupFailureTexts::action(connectionStatus().failure())) {
        case BackupFailureTexts::Action::editConnection:
            return editConnectionText();
        case BackupFailureTexts::Action::backUpNow:
            return text("立即备份", "Back Up Now");
        case BackupFailureTexts::Action::checkAgain:
            return text("再次校验", "Check Again");
        // A backup failure whose action is unlock gets no button text here, and
        // triggerBannerButton() does nothing for it either. Unlocking from the banner belongs to
        // the kind repositoryLocked.
        case BackupFailureTexts::Action::unlock:
        case BackupFailureTexts::Action::none:
            break;
        }
        return {};
    case Kind::unmounted:
    case Kind::serverNotAnswering:
    case Kind::waitingForLock:
    case Kind::connected:
    case Kind::notReadYet:
    case Kind::keyringNotAnswering:
        break;
    }
    return {};
}

bool LocationDetailViewState::asksForHostKeyProbe() const
{
    const LocationConnectionStatus status = connectionStatus();
    // The kind is tested first, so the message is searched for a host key problem only when it is
    // a connection error.
    return status.kind() == Kind::connectionError && SSHFailureReason::asksForHostKeyProbe(status.message());
}

bool LocationDetailViewState::bannerButtonProminent() const
{
    return connectionStatus().kind() == Kind::credentialsIncomplete;
}

QString LocationDetailViewState::soleDestinationTitle() const
{
    // The name comes with the alert's own inputs, not from location(), so title and plan list
    // describe the same refused removal.
    const QString name = unbrokenName(m_inputs.soleDestinationBlockedRepoName);
    return text(QStringLiteral("无法直接移除「") + name + QStringLiteral("」"),
                QStringLiteral("Cannot Remove '") + name + QStringLiteral("' Yet"));
}

QString LocationDetailViewState::soleDestinationMessage() const
{
    QStringList names;
    for (const BackupPlan &plan : m_inputs.soleDestinationAlertPlans)
        names.append(plan.name);
    // Both languages are put together and text() picks one. Plans A and B are listed as "A、B" in
    // the Chinese text and as "A, B" in the English one.
    return text(QStringLiteral("以下备份计划目前仅绑定了这 1 个目标位置：") + names.join(QStringLiteral("、"))
                    + QStringLiteral("。请先为该计划切换或添加另一个目标位置，再移除此记录。"),
                QStringLiteral("These backup plans rely on this as their sole destination: ")
                    + names.join(QStringLiteral(", ")) + QStringLiteral(". Switch or add another destination first."));
}

QString LocationDetailViewState::switchPlanTargetText() const
{
    // Empty when no plan is named, matching switchPlanTarget(), which then opens no editor.
    if (m_inputs.soleDestinationAlertPlans.isEmpty())
        return {};
    return text("去切换计划目标位置…", "Switch Plan Target…");
}

QString LocationDetailViewState::cancelText() const
{
    return text("取消", "Cancel");
}

void LocationDetailViewState::editConnection()
{
    // The sheet gets only the ID. Without a location the click is dropped, so the placeholder's ID
    // never reaches the editor.
    if (hasLocation() && m_actions.openSheet)
        m_actions.openSheet(ActiveSheet::editLocation(location().id));
}

void LocationDetailViewState::browseAndRestore()
{
    if (hasLocation() && m_actions.openRestoreBrowser)
        m_actions.openRestoreBrowser(location().id);
}

void LocationDetailViewState::dismissError()
{
    if (m_actions.dismissError)
        m_actions.dismissError();
}

void LocationDetailViewState::triggerBannerButton()
{
    // The kind is read once and used for the whole click, so an action that changes the status on
    // the way cannot set off a second branch below.
    const Kind kind = connectionStatus().kind();
    // The host key case must come before the general one, which also matches connectionError and
    // would open the plain editor.
    if (kind == Kind::connectionError && asksForHostKeyProbe() && m_actions.openSheet)
        m_actions.openSheet(ActiveSheet::editLocationProbingHostKey(location().id));
    else if (kind == Kind::credentialsIncomplete || kind == Kind::connectionError)
        editConnection();
    if (kind == Kind::backupFailed) {
        // A copy of the status, so the failure and the plan ID belong together even if the inputs
        // change meanwhile.
        const LocationConnectionStatus status = connectionStatus();
        switch (BackupFailureTexts::action(status.failure())) {
        case BackupFailureTexts::Action::editConnection:
            editConnection();
            break;
        case BackupFailureTexts::Action::backUpNow:
            // The backup is started for the plan named in the status. A null ID names no plan, so
            // nothing is started then.
            if (m_actions.backUpPlanNow && !status.planID().isNull())
                m_actions.backUpPlanNow(status.planID());
            break;
        case BackupFailureTexts::Action::checkAgain:
            if (m_actions.runIntegrityCheck)
                m_actions.runIntegrityCheck(location().id).detach();
            break;
        case BackupFailureTexts::Action::unlock:
        case BackupFailureTexts::Action::none:
            break;
        }
    }
    // A lock is no fault of the connection: the stale ones are cleared, a lock in use is named.
    if (kind == Kind::repositoryLocked && m_actions.unlockRepository)
        m_actions.unlockRepository(location().id).detach();
}

void LocationDetailViewState::switchPlanTarget()
{
    // The plan named when the alert was drawn.
    const QList<BackupPlan> plans = m_inputs.soleDestinationAlertPlans;
    closeSoleDestinationAlert();
    // Opens the first plan only, on its destinations tab. If several plans block the removal, the
    // others have to be changed separately.
    if (!plans.isEmpty() && m_actions.openEditPlanEditor)
        m_actions.openEditPlanEditor(plans.constFirst(), PlanEditorTab::destinations);
}

void LocationDetailViewState::closeSoleDestinationAlert()
{
    // Dismisses only while the inputs say the alert is showing, so a second close, such as one
    // that follows switchPlanTarget(), has no effect.
    if (m_inputs.isShowingSoleDestinationAlert && m_actions.dismissSoleDestinationAlert)
        m_actions.dismissSoleDestinationAlert();
}

} // namespace halvet
