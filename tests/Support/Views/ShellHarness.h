#pragma once

#include "App/HalvetAppDelegate.h"
#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Security/InMemoryCredentialStore.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/ViewModelFixture.h"

#include <QDBusConnection>
#include <QList>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <optional>

namespace halvet::test {

// The whole application shell over a scripted coordinator that serves a prepared workspace: the
// real view model (private settings, log and clock), the real windows, tray item and popover, in
// one language and appearance. The quit alert is answered by `answer` instead of a person.
class ShellHarness
{
public:
    // With a notification bus, the application posts its notifications there (as an installed
    // Halvet does on the session bus) and hears the clicks on them.
    ShellHarness(const PersistedWorkspaceState &workspace, AppLanguage language, AppAppearance appearance,
                 const std::optional<QDBusConnection> &notificationBus = std::nullopt);
    ~ShellHarness();

    // Runs the launch sequence and waits until the view model has loaded the workspace (and the
    // main window, when the launch shows it, is shown).
    bool launch(bool showMainWindow = true);

    HalvetAppDelegate &delegate() { return *m_delegate; }
    BackupWorkbenchViewModel &viewModel() { return m_delegate->viewModel(); }
    ScriptedCoordinator &coordinator() { return *m_coordinator; }
    ViewModelEnvironment &environment() { return m_environment; }
    // The keyring the edit-location sheet reads.
    InMemoryCredentialStore &keyring() { return *m_keyring; }

    QuitGuard::Answer answer = QuitGuard::Answer::keepRunning;
    int alertsShown = 0;

    // Every time the application brought a window to the front, with the tokens it gave.
    struct Activation
    {
        QPointer<QWindow> window;
        QString activationToken;
        QString startupID;
    };
    QList<Activation> activations;

    // A workspace to show: three locations (one on an unplugged drive, one whose secrets are
    // incomplete) and two plans, the first selected.
    static PersistedWorkspaceState showcaseWorkspace();
    // The showcase's location whose keyring secrets are incomplete.
    static QUuid showcaseCloudID();

private:
    ViewModelEnvironment m_environment;
    std::shared_ptr<ScriptedCoordinator> m_coordinator;
    std::shared_ptr<InMemoryCredentialStore> m_keyring = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<HalvetAppDelegate> m_delegate;
};

} // namespace halvet::test
