/*
 * Brings a first-run wizard in a real shell window to the state that a scene names and returns a
 * picture of it. Control runs from a temporary home folder and a sample workspace through a
 * launched shell to the scene's own steps on the wizard, and ends in a single grab. Coordinator
 * callbacks and file panel answers are set before the step that asks for them, and work that
 * finishes later is waited for before the picture. The home folder, the shell and its window last
 * only as long as the call; the image is what remains.
 */
#include "Support/Views/OnboardingGallery.h"

#include "Support/ScopedEnvironment.h"
#include "Support/Views/ScreenshotCatalog.h"
#include "Support/Views/ShellHarness.h"
#include "Views/Shell/ContentViewState.h"

#include "Engine/ResticEngineError.h"
#include "Storage/TildeExpansion.h"
#include "Views/Components/PathProbeCache.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

namespace halvet::test {

namespace {

// Runs the event loop until the condition holds or 5 seconds have passed. The result is dropped,
// so after a timeout the scene goes on and the picture shows the state reached by then.
void settle(const std::function<bool()> &done)
{
    static_cast<void>(QTest::qWaitFor(done, 5000));
}

// Fills in the location step without testing it; a scene that shows a test result starts the test
// itself.
void completeLocalLocation(OnboardingWizardState &wizard, const QString &path)
{
    wizard.location()->pickPreset(QStringLiteral("local"));
    wizard.location()->form()->setDisplayName(QStringLiteral("Backup Drive"));
    wizard.location()->form()->setLocalPath(path);
}

} // namespace

// Returns a null image when the shell does not launch or when it has no main window or no wizard.
QImage OnboardingGallery::picture(ViewHarness &harness, Scene scene)
{
    // A home with a few of the suggested sources.
    QTemporaryDir home;
    // Set before the shell is built, so that "~" leads into the sample home from the start. It is
    // declared after the folder and therefore destroyed before the folder is removed.
    ScopedEnvironment homeVariable("HOME", home.path());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral(".ssh"));
    QFile gitconfig(home.filePath(QStringLiteral(".gitconfig")));
    gitconfig.open(QIODevice::WriteOnly);
    gitconfig.close();

    PersistedWorkspaceState workspace;
    workspace.onboardingCompleted = false;
    // The wizard is then open over a workspace that already holds a location, though onboarding
    // still counts as not completed.
    if (scene == Scene::backToMain)
        workspace.repositories.append(localLocation(QStringLiteral("NAS")));
    ShellHarness shell(workspace, harness.language(), harness.appearance());
    if (!shell.launch())
        return {};
    shell.viewModel().navigation().showSurface(WorkspaceSurface::onboarding);
    QQuickWindow *window = shell.delegate().mainWindow();
    OnboardingWizardState *wizard = shell.delegate().contentState().onboarding();
    if (!window || !wizard)
        return {};
    window->resize(1000, 940);

    // Only a path: the folder itself is not created here.
    const QString drive = home.filePath(QStringLiteral("Backup Drive"));
    switch (scene) {
    case Scene::diskAccess:
    case Scene::backToMain:
        break;
    case Scene::location:
        wizard->continueFromDiskAccess();
        break;
    case Scene::locationVerified:
        // The probe answers from this script, so the result does not depend on what is on the
        // disk.
        shell.coordinator().onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
            ConnectionProbeResult result;
            result.kind = ConnectionProbeResult::Kind::emptyLocationReadyToInitialize;
            return result;
        };
        wizard->continueFromDiskAccess();
        completeLocalLocation(*wizard, drive);
        wizard->location()->startConnectionTest();
        settle([wizard] { return !wizard->location()->isTesting(); });
        break;
    case Scene::locationImport: {
        // The return type is spelled out because the body only throws: it would otherwise be
        // deduced as void, which does not fit a callback that returns a result.
        shell.coordinator().onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &,
                                                   std::stop_token) -> ConnectionProbeResult {
            throw ResticEngineError::wrongPassword();
        };
        wizard->continueFromDiskAccess();
        wizard->setModeIsImport(true);
        ParsedRecoveryKit kit;
        kit.repositoryName = QStringLiteral("Office NAS");
        kit.masterKey = QStringLiteral("HALV-0000");
        SFTPBackendConfig sftp;
        sftp.host = QStringLiteral("nas.local");
        sftp.username = QStringLiteral("backup");
        sftp.remotePath = QStringLiteral("/volume1/restic");
        kit.backend = RepositoryBackend::sftp(sftp);
        // The kit supplies the host, user name and path, so this scene types nothing into the form
        // before the test.
        wizard->location()->applyRecoveryKit(kit);
        wizard->location()->startConnectionTest();
        settle([wizard] { return !wizard->location()->isTesting(); });
        break;
    }
    case Scene::keyGenerated:
        completeLocalLocation(*wizard, drive);
        // The answer is queued before the export asks for a file name. The notice awaited below is
        // the sign that the export has ended.
        shell.environment().filePanels->answerNext(home.filePath(QStringLiteral("Halvet-Recovery-Kit-Backup-Drive.pdf")));
        wizard->keyStep()->exportDraftRecoveryKitPDF();
        settle([wizard] { return wizard->keyStep()->exportNotice().has_value(); });
        wizard->selectPill(3);
        break;
    case Scene::keyCustom:
        completeLocalLocation(*wizard, drive);
        wizard->key()->setUseRandomKey(false);
        wizard->key()->setMasterKey(QStringLiteral("correct horse battery staple"));
        wizard->selectPill(3);
        break;
    case Scene::keyImport:
        completeLocalLocation(*wizard, drive);
        wizard->setModeIsImport(true);
        wizard->key()->setImportPassphrase(QStringLiteral("existing passphrase"));
        wizard->key()->setConfirmed(true);
        wizard->selectPill(3);
        break;
    case Scene::plan:
    case Scene::planFailed:
        completeLocalLocation(*wizard, drive);
        wizard->key()->setConfirmed(true);
        wizard->plan()->addPickedPaths({home.filePath(QStringLiteral("Projects"))});
        // "~/Documents" is a link into a synced folder: its row says where it leads. The disk is
        // read again, this way, once the first look-ups are in.
        settle([wizard] { return !wizard->plan()->pathProbes().isLookingUp(); });
        wizard->plan()->pathProbes().setReader([documents = home.filePath(QStringLiteral("Documents"))](const QString &path) {
            PathProbeCache::Entry entry = PathProbeCache::readFileSystem(path);
            if (path == documents)
                entry.linkTarget = QStringLiteral("/home/alice/Sync/Documents");
            return entry;
        });
        wizard->plan()->pathProbes().clear();
        // The rows themselves are not needed. They are asked for so that the paths are looked up
        // again after the cache was emptied.
        std::ignore = wizard->plan()->sourceRows();
        settle([wizard] {
            const std::optional<PathProbeCache::Entry> documents =
                wizard->plan()->pathProbes().cached(TildeExpansion::expand(QStringLiteral("~/Documents")));
            // An entry alone is not enough: "Documents" is a plain folder in the sample home, so
            // only the reader set above can give it a link target.
            return documents && documents->linkTarget;
        });
        wizard->selectPill(4);
        if (scene == Scene::planFailed) {
            // Creating the location throws, so finishing ends in an error. The script has to be in
            // place before finish() is called.
            shell.coordinator().onCreateStorageLocation = [](const QString &, const RepositoryBackend &backend,
                                                             const RepositorySecrets &) {
                throw ResticEngineError::repositoryAlreadyInitialized(backend.resticURI());
            };
            wizard->plan()->setPlanName(QStringLiteral("Laptop"));
            wizard->finish();
            settle([wizard] { return !wizard->isFinishing(); });
        }
        break;
    }
    return ScreenshotCatalog::grab(harness, window);
}

} // namespace halvet::test
