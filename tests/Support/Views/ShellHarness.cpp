/*
 * Starts the application delegate over a scripted coordinator and lets a test watch and steer it.
 * The constructor prepares everything the delegate depends on (workspace, keyring, settings file)
 * and replaces three of its hooks: the quit question, the making of the view model and the
 * fronting of windows. Nothing is launched until launch runs the start-up sequence and waits for
 * it to settle. The static functions build a sample workspace that can be passed to the
 * constructor.
 */
#include "Support/Views/ShellHarness.h"

#include "App/WindowActivation.h"
#include "Services/UserNotificationService.h"
#include "ViewModels/WorkbenchSettingKeys.h"

#include <QSettings>
#include <QTest>

namespace halvet::test {

ShellHarness::ShellHarness(const PersistedWorkspaceState &workspace, AppLanguage language, AppAppearance appearance,
                           const std::optional<QDBusConnection> &notificationBus)
    : m_coordinator(std::make_shared<ScriptedCoordinator>())
{
    m_coordinator->setWorkspace(workspace);
    m_coordinator->setCredentialsComplete(showcaseCloudID(), false);
    m_coordinator->setCredentialStore(m_keyring);
    {
        // The inner scope matters: QSettings writes its pending changes when it is destroyed, so
        // the language and appearance are in the file before the delegate is made below.
        QSettings settings(m_environment.settingsFile(), QSettings::IniFormat);
        settings.setValue(WorkbenchSettingKeys::appLanguage(), rawValue(language));
        settings.setValue(WorkbenchSettingKeys::appAppearance(), rawValue(appearance));
    }
    HalvetAppDelegate::Options options;
    options.coordinator = m_coordinator;
    options.askUser = [this](const QuitGuard::Alert &) {
        // Reads answer when the question is asked, so a test can change it between two attempts to
        // quit.
        ++alertsShown;
        return answer;
    };
    options.makeViewModel = [this, notificationBus](std::shared_ptr<CoordinatorService> coordinator) {
        return m_environment.makeViewModel(std::move(coordinator), [&](BackupWorkbenchViewModel::Dependencies &dependencies) {
            if (notificationBus) {
                // The factory holds its own copy of the bus, so it does not depend on how long
                // this callback's captures live. Without a bus the dependency stays as the
                // environment set it.
                dependencies.makeNotificationService = [bus = *notificationBus](QObject *parent) {
                    return new UserNotificationService(bus, true, parent);
                };
            }
        });
    };
    options.frontWindow = [this](QWindow &window, const QString &activationToken, const QString &startupID) {
        activations.append({&window, activationToken, startupID});
        WindowActivation::front(window, activationToken, startupID);
    };
    m_delegate = std::make_unique<HalvetAppDelegate>(std::move(options));
}

// m_delegate is declared last and therefore destroyed first, while the coordinator, the
// environment and the public members its callbacks reach through this still exist. Reordering the
// members would break that.
ShellHarness::~ShellHarness() = default;

bool ShellHarness::launch(bool showMainWindow)
{
    if (!showMainWindow)
        m_delegate->setShowMainWindowAtLaunch(false);
    m_delegate->applicationDidFinishLaunching();
    // The main window shows once start-up has chosen its surface, and makes its detail page after
    // its first frame.
    return QTest::qWaitFor(
        [this, showMainWindow] {
            // The order of the tests guards the pointer: a main window that does not exist yet
            // just fails this round. After 10 seconds launch returns false.
            return viewModel().hasBootstrapped() && viewModel().workspace().workspaceState() == m_coordinator->workspace()
                && (!showMainWindow
                    || (m_delegate->mainWindow() && m_delegate->mainWindow()->isVisible()
                        && !m_delegate->contentState().holdsDetailPage()));
        },
        10000);
}

QUuid ShellHarness::showcaseCloudID()
{
    return QUuid(QStringLiteral("6a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"));
}

PersistedWorkspaceState ShellHarness::showcaseWorkspace()
{
    RepositoryProfile drive = localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic"));
    RepositoryProfile nas = localLocation(QStringLiteral("NAS"), QStringLiteral("/srv/nas/restic"));
    nas.lastSnapshotID = QStringLiteral("4f2a9c1e77d0aa31");
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud archive"));
    // Must precede the Projects plan, which copies cloud.id; set later, the plan would point to an
    // ID that no location has.
    cloud.id = showcaseCloudID();
    BackupPlan documents = backupPlan(QStringLiteral("Documents"), {nas.id, drive.id}, {QStringLiteral("/home/ann/Documents")});
    BackupPlan projects = backupPlan(QStringLiteral("Projects"), {cloud.id}, {QStringLiteral("/home/ann/src")});
    projects.schedule = PlanSchedule::hourly;
    nas.lastSnapshotIDByPlan.insert(documents.id, *nas.lastSnapshotID);
    // Both ran a few minutes before the test clock's time, so no scheduled run starts while a
    // test or a picture looks at the idle application.
    const QDateTime recentRun = ViewModelEnvironment().clock->now().addSecs(-5 * 60);
    // With the clock at 12:00 both plans last ran at 11:55, so the hourly one is not yet due.
    documents.lastRunAt = recentRun;
    projects.lastRunAt = recentRun;
    // The unplugged drive took that backup too: it has not missed its schedule.
    drive.lastBackupAt = recentRun;
    // The lists take copies, so changes to the locations and plans have to be made before this
    // line.
    return workspaceOf({nas, drive, cloud}, {documents, projects});
}

} // namespace halvet::test
