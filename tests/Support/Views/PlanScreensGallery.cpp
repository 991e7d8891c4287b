/*
 * Holds one sample plan with four destinations and puts its editor sheet and its detail page into
 * the situations that view tests and screenshots need. The constructor builds the locations and
 * the plan, records an activity log through throwaway view models, and fills both screens. After
 * that, showEditor() hands the editor a new draft, while showPage() changes a fresh copy of the
 * basic inputs and hands it over whole. The QML text and the property maps belong together in
 * pairs: a window's required property is filled by the map of the same screen.
 */
#include "PlanScreensGallery.h"

#include "Storage/RepositoryBackend.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"
#include "Storage/TildeExpansion.h"
#include "Views/Components/PathProbeCache.h"
#include "Support/Views/ViewModelSandbox.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/InterruptedBackup.h"

#include <QDir>

namespace halvet::test {

namespace {

// Counts back from the real current time: 95 minutes are 5700 seconds.
QDateTime planMinutesAgo(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

// The disk as it is, but for "~/.gitconfig": a link into a dotfiles folder.
PathProbeCache::Entry readWithLinkedGitConfig(const QString &path)
{
    PathProbeCache::Entry entry = PathProbeCache::readFileSystem(path);
    // The path is compared in its expanded form, since the reader gets paths from the disk look-up
    // and not the "~" spelling. Both fields are overwritten, so the row looks the same whether or
    // not the file exists.
    if (path == TildeExpansion::expand(QStringLiteral("~/.gitconfig"))) {
        entry.isFolder = false;
        entry.linkTarget = QStringLiteral("/home/alice/dotfiles/gitconfig");
    }
    return entry;
}

// What the retention tab's count finds, at once.
AsyncTask<WorkOutcome<qint64>> counted(qint64 count)
{
    co_return WorkOutcome<qint64>{count, {}};
}

} // namespace

// The ids are new for each gallery, so everything that refers to a location or to the plan takes
// the id from these members. The body runs in order: locations, statuses, plan, editor, activity,
// page.
PlanScreensGallery::PlanScreensGallery(AppLanguage language)
    : nas(QUuid::createUuid(), QStringLiteral("Home NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas/halvet")),
          QUuid::createUuid())
    , cloud(QUuid::createUuid(), QStringLiteral("Cloudflare R2"),
            RepositoryBackend::s3(S3BackendConfig::cloudflareR2(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                                QStringLiteral("halvet-backups"), QStringLiteral("laptop"))),
            QUuid::createUuid())
    , server(QUuid::createUuid(), QStringLiteral("Office SFTP"),
             RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.office.lan"), 2222, QStringLiteral("backup"),
                                                       QStringLiteral("/volume1/restic/laptop"), SFTPAuthMethod::password)),
             QUuid::createUuid())
    , drive(QUuid::createUuid(), QStringLiteral("Travel SSD"),
            RepositoryBackend::local(QStringLiteral("/media/alice/TravelSSD/Halvet")), QUuid::createUuid())
    , m_language(language)
{
    // Has to be set before the plan's own record further down reads the value through the
    // optional.
    nas.lastSnapshotID = QStringLiteral("4f2a9c1e77d0aa31");
    cloud.lastSnapshotID = QStringLiteral("b81e03d95c2f7a10");
    drive.autoBackupOnMount = true;
    // Only the locations that are not connected are listed; a look-up that finds no entry falls
    // back to connected.
    statuses[server.id] = LocationConnectionStatus::credentialsIncomplete();
    statuses[drive.id] = LocationConnectionStatus::unmounted();

    // The four destinations stand in the same order as the repositories given to the editor and to
    // the page.
    plan = BackupPlan(QUuid::createUuid(), QStringLiteral("Code & Developer Configs"), QUuid(),
                      QList<QUuid>{nas.id, cloud.id, server.id, drive.id});
    plan.sourcePaths = {QStringLiteral("~/Projects"), QStringLiteral("~/.ssh"), QStringLiteral("~/.gitconfig"),
                        QStringLiteral("/srv/shared/design-assets/2026/very/long/path/to/keep/on/one/line")};
    plan.lastRunAt = planMinutesAgo(95);
    plan.retentionPreset = RetentionPreset::standard7d4w6m;
    plan.guards.pauseOnLowBattery20 = false;
    // The plan's own newest snapshots: on the cloud bucket another plan has backed up since.
    nas.lastSnapshotIDByPlan.insert(plan.id, *nas.lastSnapshotID);
    cloud.lastSnapshotIDByPlan.insert(plan.id, QStringLiteral("e2d4c6a8903f1b57"));

    PlanEditorSheetState::Inputs inputs;
    inputs.language = language;
    // These lists hold copies, so a later change to a location or to the plan reaches the editor
    // only through another setInputs().
    inputs.repositories = {nas, cloud, server, drive};
    inputs.plans = {plan};
    // The callback keeps its own copy of the statuses and does not depend on the gallery's member
    // afterwards.
    inputs.connectionStatus = [statuses = statuses](const RepositoryProfile &location) {
        return statuses.value(location.id, LocationConnectionStatus::connected());
    };
    editor.setInputs(inputs);
    editor.pathProbes().setReader(&readWithLinkedGitConfig);
    page.pathProbes().setReader(&readWithLinkedGitConfig);
    // Comes before pageInputs(), which copies the recorded log, and after the plan and locations,
    // whose ids and names the events carry.
    writeActivity();
    page.setInputs(pageInputs());
}

// Each call replaces the draft, but what a scene sets on the editor itself is not undone: the
// actions of the policy scene and the location added by the nested repository scene stay for the
// calls that follow.
void PlanScreensGallery::showEditor(EditorScene scene)
{
    if (scene == EditorScene::newPlan) {
        editor.setDraft(PlanDraft(std::nullopt, nas.id, QString()));
        return;
    }
    PlanDraft draft(plan, nas.id, plan.name);
    switch (scene) {
    case EditorScene::newPlan:
    // A new plan has returned above, so only the sources scene gets here, with the draft as the
    // plan gives it.
    case EditorScene::sources:
        break;
    case EditorScene::removedSource:
        // Only the draft loses the source. The plan in the editor's inputs keeps it, which leaves
        // a difference between the two.
        draft.sources.removeLast();
        break;
    case EditorScene::destinations:
        draft.activeTab = PlanEditorTab::destinations;
        // Two of the plan's four destinations stay chosen: one that is connected and one whose
        // credentials are incomplete.
        draft.destinationIDs = {nas.id, server.id};
        break;
    case EditorScene::exclusions:
        draft.activeTab = PlanEditorTab::excludes;
        draft.customGlobsText = QStringLiteral("*.tmp\n.DS_Store\n**/.cache/**\n*.log");
        break;
    case EditorScene::refusedRule:
        draft.activeTab = PlanEditorTab::excludes;
        // The bracket in the third rule is never closed, while the rules around it are well
        // formed.
        draft.customGlobsText = QStringLiteral("*.tmp\n.DS_Store\nsecret[\n*.log");
        break;
    case EditorScene::refusedRuleElsewhere:
        // The same malformed rule, but the draft is not switched to the exclusions tab, so the
        // problem lies on a tab that this scene does not open.
        draft.customGlobsText = QStringLiteral("*.tmp\n.DS_Store\nsecret[\n*.log");
        break;
    case EditorScene::nestedRepository:
        break;
    case EditorScene::policy: {
        draft.activeTab = PlanEditorTab::policy;
        // The NAS holds snapshots that plain restic made there.
        PlanEditorSheetState::Actions actions;
        // Answers 57 for the NAS and 0 for any other location. The lambda reads the gallery
        // through its pointer, so the gallery must stay alive and in place while the editor can
        // call it.
        actions.snapshotsOutsidePlans = [this](QUuid location, std::stop_token) {
            return counted(location == nas.id ? 57 : 0);
        };
        editor.setActions(actions);
        break;
    }
    case EditorScene::deleteAlert:
        break;
    }
    // What follows acts on the editor's parts and not on the draft, so it waits until the editor
    // has the draft of this scene.
    editor.setDraft(draft);
    if (scene == EditorScene::sources)
        editor.sources()->setManualPathInput(QStringLiteral("~/Notes"));
    if (scene == EditorScene::exclusions || scene == EditorScene::refusedRule)
        editor.exclusions()->setLiveTestPath(QStringLiteral("~/Projects/halvet/.cache/thumbnails/3f2a9c.png"));
    if (scene == EditorScene::deleteAlert)
        editor.requestDelete();
    if (scene == EditorScene::nestedRepository)
        addLocationInsideASource();
}

// Puts a repository at "~/Projects/restic-archive", which lies within the plan's source
// "~/Projects". The editor's present inputs are taken, extended and set again, so the language,
// plans and statuses stay as they were. Each call adds one more location with a new id.
void PlanScreensGallery::addLocationInsideASource()
{
    PlanEditorSheetState::Inputs inputs = editor.inputs();
    inputs.repositories.append(RepositoryProfile(QUuid::createUuid(), QStringLiteral("Project Archive"),
                                                 RepositoryBackend::local(QStringLiteral("~/Projects/restic-archive")),
                                                 QUuid::createUuid()));
    editor.setInputs(inputs);
}

// Starts from fresh inputs each time, so one scene's changes do not leak into the next. The
// exception is the expanded activity log, which belongs to the page: once a scene opens it,
// nothing here closes it.
void PlanScreensGallery::showPage(PageScene scene)
{
    PlanDetailViewState::Inputs inputs = pageInputs();
    switch (scene) {
    case PageScene::idle:
        page.activityLog()->setExpanded(true);
        break;
    case PageScene::running:
    case PageScene::stalled: {
        inputs.isBackingUp = true;
        inputs.activeBackupPlanID = plan.id;
        // The cloud destination's row below has the same 0.4271, so the total and the row agree.
        // The file counts give nearly the same share: 1834 of 4290 is about 0.4275.
        inputs.backupPercentDone = 0.4271;
        inputs.backupFilesDone = 1834;
        inputs.backupTotalFiles = 4290;
        inputs.backupCurrentFile = QStringLiteral("/home/alice/Projects/halvet/app/Views/PlanDetailView.qml");
        using State = DestinationProgressStatus::State;
        using Notice = DestinationProgressStatus::Notice;
        // The destination being written waits for its server: restic retries, or it is silent.
        Notice waiting{Notice::Kind::serverRetrying, QStringLiteral("connection refused")};
        // The 3 must match the one passed to silenceText() below, or the destination's row and the
        // location's status would tell of different silences.
        if (scene == PageScene::stalled)
            waiting = {Notice::Kind::serverSilent, {}, std::nullopt, 3};
        // The stalled scene words the cause in the gallery's language; the running scene passes on
        // the text of the refused connection as it is.
        const QString cause = scene == PageScene::stalled ? DestinationProgressStatus::silenceText(3, m_language)
                                                          : waiting.detail;
        // Only the cloud is being written, so only its row carries the notice. The server and the
        // drive repeat the states they have in the statuses.
        inputs.destinationStatuses = {
            {nas.id, nas.name, StorageProviderPreset::local, State::done(), 1, {}},
            {cloud.id, cloud.name, StorageProviderPreset::cloudflareR2, State::uploading(), 0.4271, waiting},
            {server.id, server.name, StorageProviderPreset::sftp, State::credentialsIncomplete(), 0, {}},
            {drive.id, drive.name, StorageProviderPreset::local, State::unmounted(), 0, {}},
        };
        // The workspace notes the outage of that location.
        ++inputs.statusRevision;
        // Replaces the answer for the cloud alone; the other locations keep theirs. The message is
        // captured by value because the page calls this after the function has returned.
        inputs.connectionStatus = [statuses = statuses, cloud = cloud.id, cause](const RepositoryProfile &location) {
            if (location.id == cloud)
                return LocationConnectionStatus::serverNotAnswering(cause);
            return statuses.value(location.id, LocationConnectionStatus::connected());
        };
        break;
    }
    case PageScene::waitsForCheck:
        inputs.deferral = GuardDecision::deferIntegrityCheck(nas.id);
        break;
    case PageScene::notices:
        // The charge of 15 lies below the 20 in the name of the guard. The constructor turned that
        // guard off, so it is turned on below for the notice to fit the plan.
        inputs.deferral = GuardDecision::deferLowBattery(15);
        // Every guard on: the strip's guard summary wraps.
        inputs.plan->guards.pauseOnLowBattery20 = true;
        inputs.hasFullDiskAccess = false;
        inputs.lastBackupWarning = m_skippedFilesWarning;
        // Each call puts its path in front, so the list begins with "~/Documents", then
        // "~/Desktop", then the plan's four sources. The two files in the skipped files warning
        // lie in folders of these names.
        inputs.plan->sourcePaths.prepend(QStringLiteral("~/Desktop"));
        inputs.plan->sourcePaths.prepend(QStringLiteral("~/Documents"));
        // Halvet's last stop cut the backup to the NAS off: the NAS's kept outcome is that failure,
        // as the start that found it left it in the workspace.
        inputs.interruptedLocations = {nas.name};
        ++inputs.statusRevision; // the cards read the statuses again
        inputs.connectionStatus = [statuses = statuses, nas = nas.id](const RepositoryProfile &location) {
            if (location.id == nas)
                return LocationConnectionStatus::connectionError(InterruptedBackup::outcomeMessage());
            return statuses.value(location.id, LocationConnectionStatus::connected());
        };
        // The retention after the backup to the cloud met another computer's lock.
        inputs.skippedRetentions = {
            {cloud.id, cloud.name,
             QStringLiteral("unable to create lock in backend: repository is already locked by PID 4242 on studio by "
                            "alice (UID 501, GID 20)"),
             true}};
        break;
    case PageScene::lockError:
        inputs.activeErrorMessage = QStringLiteral("Fatal: unable to create lock in backend: repository is already "
                                                   "locked exclusively by PID 4242 on laptop by alice (UID 1000)");
        // The page gets the lock as a flag and a location id besides the message. The id has to be
        // that of the location whose status reports the lock below.
        inputs.isRepositoryLockedError = true;
        inputs.lockedRepositoryID = cloud.id;
        ++inputs.statusRevision; // the cards read the statuses again
        // The location whose lock stopped the backup shows the lock, as the workspace reports it.
        inputs.connectionStatus = [statuses = statuses, cloud = cloud.id,
                                   lock = *inputs.activeErrorMessage](const RepositoryProfile &location) {
            if (location.id == cloud)
                return LocationConnectionStatus::repositoryLocked(lock);
            return statuses.value(location.id, LocationConnectionStatus::connected());
        };
        break;
    case PageScene::credentialsError:
        inputs.activeErrorMessage = m_credentialsErrorMessage;
        // Must be the server, since writeActivity() made the message with that location's id and
        // name.
        inputs.missingCredentialsErrorRepoID = server.id;
        inputs.deferral = GuardDecision::deferPersonalHotspot();
        break;
    case PageScene::emptyPlan:
        // Only the copy in the inputs is emptied; the gallery's plan keeps its sources and
        // destinations for the next scene.
        inputs.plan->sourcePaths.clear();
        inputs.plan->destinationIDs.clear();
        inputs.plan->lastRunAt.reset();
        inputs.plan->isEnabled = false;
        inputs.plan->useDeveloperExcludes = false;
        inputs.activityLog.clear();
        page.activityLog()->setExpanded(true);
        break;
    }
    // The page gets the inputs once, when they are complete, and so does not pass through a
    // half-built state.
    page.setInputs(inputs);
}

// The basis of each page scene. The plan and the log are copied, so a scene may change them
// freely.
PlanDetailViewState::Inputs PlanScreensGallery::pageInputs() const
{
    PlanDetailViewState::Inputs inputs;
    inputs.language = m_language;
    inputs.plan = plan;
    inputs.repositories = {nas, cloud, server, drive};
    inputs.connectionStatus = [statuses = statuses](const RepositoryProfile &location) {
        return statuses.value(location.id, LocationConnectionStatus::connected());
    };
    inputs.homeDirectory = QDir::homePath();
    inputs.activityLog = m_activityLog;
    return inputs;
}

// Runs sample events through real view models, so that the log lines and messages are worded as
// the program words them. Two sandboxes are used: one for the error and the warning, the other for
// the log that the page shows.
void PlanScreensGallery::writeActivity()
{
    {
        // The banner's message comes from a view model of its own, so its log line stays out of
        // the log below.
        ViewModelSandbox errorSandbox(m_language);
        errorSandbox.viewModel->activity().reportError(
            std::make_exception_ptr(CoordinatorError::credentialsIncomplete(server.id, server.name)));
        // Read before the next event is handled, so that nothing can replace it, and copied out
        // because the sandbox ends with this block.
        m_credentialsErrorMessage = errorSandbox.viewModel->activity().activeErrorMessage();
        // The warning of a run that could not read two files, in the gallery's language.
        const QStringList unread{QStringLiteral("/home/alice/Documents/locked.pdf"),
                                 QStringLiteral("/home/alice/Desktop/draft.key")};
        // The number in the text, the count and the length of the list all have to say 2.
        errorSandbox.viewModel->backups().handleBackupEvent(
            BackupProgressEvent::completedWithWarnings(QStringLiteral("Snapshot created with skipped unreadable files: 2 items (")
                                                           + unread.join(QStringLiteral(", ")) + QStringLiteral(")."),
                                                       2, unread),
            plan.id);
        // Warnings are kept by plan, so the look-up needs the same id that was passed with the
        // event.
        m_skippedFilesWarning = errorSandbox.viewModel->backups().lastBackupWarningByPlanID().value(plan.id);
    }
    ViewModelSandbox sandbox(m_language);
    BackupWorkbenchViewModel &viewModel = *sandbox.viewModel;

    BackupSummaryEvent summary;
    summary.dataAdded = 48'200'000;
    summary.totalFilesProcessed = 1284;
    // The same snapshot id that the NAS has as its newest.
    summary.snapshotID = QStringLiteral("4f2a9c1e77d0aa31");
    using Event = BackupProgressEvent;
    // Listed from oldest to newest, since the loop handles them in this order: 64, 9, 3 and then 2
    // minutes back.
    const std::pair<int, Event> events[] = {
        {64, Event::destinationFailed(server.id, server.name,
                                      QStringLiteral("ssh: connect to host nas.office.lan port 2222: Connection refused"),
                                      false)},
        {9, Event::retentionPruned(nas.id, nas.name, 2, 14, plan.name)},
        {3, Event::destinationSkippedUnmounted(drive.id, drive.name)},
        {2, Event::summary(summary)},
    };
    for (const auto &[minutesBack, event] : events) {
        // The clock is set before the event is handled, so that the log line gets the intended
        // time: the first event is dated 3840 seconds before now.
        sandbox.environment.clock->set(planMinutesAgo(minutesBack));
        viewModel.backups().handleBackupEvent(event, plan.id);
    }
    // Taken out while the sandbox still exists; pageInputs() hands this copy to the page.
    m_activityLog = viewModel.activity().activityLog();
}

// The required property must be given when the window is created, under the name that
// editorProperties() uses. The sheet is 640 high at the first size, as 700 less 40 leaves room for
// 660; in a window 600 high it shrinks to 560.
const char *PlanScreensGallery::editorWindowQml()
{
    return R"(
AppWindow {
    id: window
    // The main window's first size.
    width: 760; height: 700
    required property PlanEditorSheetState sheetState
    TextLabel { x: 20; y: 20; text: "Halvet"; color: Theme.secondary; font.pixelSize: Theme.title2Size }
    Sheet {
        objectName: "sheet"
        visible: true
        width: 640
        height: Math.min(640, window.height - 40)
        contentItem: PlanEditorSheet { sheetState: window.sheetState }
    }
}
)";
}

// Needs the map from pageProperties(), whose key is the name of the required property.
const char *PlanScreensGallery::pageWindowQml()
{
    return R"(
AppWindow {
    id: window
    width: 900; height: 1000
    required property PlanDetailViewState pageState
    PlanDetailView { anchors.fill: parent; pageState: window.pageState }
}
)";
}

// Passes a pointer to the gallery's own editor, not a copy. A later showEditor() therefore acts on
// the state the window shows, and the gallery has to outlive the window.
QVariantMap PlanScreensGallery::editorProperties()
{
    return {{QStringLiteral("sheetState"), QVariant::fromValue(&editor)}};
}

// The same terms hold for the page: the window sees each later showPage() and must be gone before
// the gallery is.
QVariantMap PlanScreensGallery::pageProperties()
{
    return {{QStringLiteral("pageState"), QVariant::fromValue(&page)}};
}

} // namespace halvet::test
