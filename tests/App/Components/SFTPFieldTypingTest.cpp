// Typing into the SFTP fields of the three screens that hold the provider form (the add- and the
// edit-location sheet and the wizard's location step) in the real main window, key by key: every
// prefix of a value ssh could not take (a host, login name, key path or port) is taken, named in
// the form's own line, and keeps the connection test and the save off, while a connection test
// that ran stops.
#include "Support/ScopedEnvironment.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Shell/ContentViewState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

const QString kUnsafeHost = QStringLiteral("The host must not begin with '-' or contain spaces or control characters.");
const QString kInvalidHost =
    QStringLiteral("The host must be a host name (letters, digits, '-', '.' and '_') or an IP address.");
const QString kUserInHost = QStringLiteral("The host takes no user name: put the user name in 'User'.");
const QString kPortInHost = QStringLiteral("The host takes no port: put the port in 'Port'.");
const QString kUnsafeLogin =
    QStringLiteral("The login name must not begin with '-' or contain spaces or control characters.");
const QString kUnusableKeyPath = QStringLiteral(
    "The private key path cannot be passed to ssh: it must not hold both a single and a double quote, nor end with a "
    "backslash.");
const QString kInvalidPort = QStringLiteral("The port must be a number from 1 to 65535.");

struct TypedValue
{
    const char *field; // the text field's object name
    const char *text;
    QString problem;   // the form's line once the whole value is typed
};

const TypedValue kTypedValues[] = {
    {"hostField", "my nas", kUnsafeHost},
    {"hostField", "admin@nas", kUserInHost},
    {"hostField", "nas.local:2222", kPortInHost},
    {"hostField", "nas/share", kInvalidHost},
    {"hostField", "-oProxyCommand=x", kUnsafeHost},
    {"hostField", "[fe80::1]", QString()},
    {"userField", "john smith", kUnsafeLogin},
    {"keyPathField", "~/.ssh/it's \"mine\"", kUnusableKeyPath},
    {"keyPathField", "~/.ssh/my key\\", kUnusableKeyPath},
    {"keyPathField", "~/.ssh/my key", QString()},
    {"portField", "0", kInvalidPort},
    {"portField", "99999", kInvalidPort},
    {"portField", "+", kInvalidPort},
    {"portField", "2222", QString()},
};

// What the form holds of the field.
QString typedValueOf(const ProviderFormFieldsViewState &form, const char *field)
{
    const QByteArray name(field);
    if (name == "hostField")
        return form.sftpHost();
    if (name == "userField")
        return form.sftpUser();
    if (name == "keyPathField")
        return form.sftpKeyPath();
    return form.sftpPort();
}

// One screen with the provider form: its form state, its connection test and the button that
// takes the form further (Save, or the wizard's next step).
struct Screen
{
    std::function<ProviderFormFieldsViewState *()> form;
    std::function<void()> startTest;
    std::function<bool()> isTesting;
    std::function<bool()> testEnabled;
    std::function<bool()> saveEnabled;
    const char *saveButton;
};

class SFTPFieldTypingTest : public ::testing::Test
{
protected:
    // An SFTP location whose host failed a check that came later: stored as it was typed then.
    static RepositoryProfile storedWithRefusedHost()
    {
        SFTPBackendConfig config;
        config.host = QStringLiteral("my nas");
        config.port = 22;
        config.username = QStringLiteral("admin");
        config.remotePath = QStringLiteral("/volume1/backup");
        return RepositoryProfile(QUuid::createUuid(), QStringLiteral("Old NAS"), RepositoryBackend::sftp(config),
                                 QUuid::createUuid());
    }

    void launch(ShellHarness &shell)
    {
        shell.coordinator().onProbeConnection = ScriptedCoordinator::probeUntilStopped(probeStopped);
        ASSERT_TRUE(shell.launch());
        main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // Keys go to the window that has the keyboard.
        main->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }

    // Scrolls `field` into the middle of its scrolled form, as far as it can, and clicks it.
    void clickIntoField(QQuickItem *field)
    {
        for (QQuickItem *up = field->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            auto *content = up->property("contentItem").value<QQuickItem *>();
            const qreal top = field->mapToItem(content, QPointF(0, 0)).y();
            const qreal most = std::max<qreal>(0, up->property("contentHeight").toReal() - up->height());
            up->setProperty("contentY", std::clamp<qreal>(top - up->height() / 2, 0, most));
            break;
        }
        QTest::mouseClick(main, Qt::LeftButton, {}, field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000));
    }

    // Types `value` into its field a key at a time, over a complete form whose connection test
    // runs, and checks the screen after every key.
    void typeKeyByKey(const Screen &screen, const TypedValue &value)
    {
        SCOPED_TRACE(value.text);
        ProviderFormFieldsViewState *form = screen.form();
        form->setSftpHost(QStringLiteral("nas.example"));
        form->setSftpPort(QString());
        form->setSftpUser(QStringLiteral("backup"));
        form->setSftpPath(QStringLiteral("/srv/restic"));
        form->setSftpKeyPath(QString());
        ASSERT_TRUE(screen.testEnabled());
        screen.startTest();
        ASSERT_TRUE(screen.isTesting());
        probeStopped = false;

        QQuickItem *field = ViewHarness::findItem(main, QString::fromUtf8(value.field));
        ASSERT_NE(field, nullptr);
        clickIntoField(field);
        if (HasFatalFailure())
            return;
        QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier);

        const QString text = QString::fromUtf8(value.text);
        for (qsizetype typed = 1; typed <= text.size(); ++typed) {
            const QString prefix = text.first(typed);
            SCOPED_TRACE(prefix.toStdString());
            QTest::keyClick(main, text.at(typed - 1).toLatin1());
            ASSERT_EQ(typedValueOf(*form, value.field), prefix);
            // The test of the earlier values stops at the first key.
            EXPECT_FALSE(screen.isTesting());
            if (!form->sftpProblem().isEmpty()) {
                EXPECT_FALSE(screen.testEnabled());
                EXPECT_FALSE(screen.saveEnabled());
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return probeStopped.load(); }, 10000));

        EXPECT_EQ(form->sftpProblem(), value.problem);
        EXPECT_EQ(screen.testEnabled(), value.problem.isEmpty());
        EXPECT_EQ(screen.saveEnabled(), value.problem.isEmpty());
        // What the window shows.
        QTest::qWait(0);
        // The one problem line under the user row, for every field.
        QQuickItem *line = ViewHarness::findItem(main, QStringLiteral("sftpProblem"));
        if (value.problem.isEmpty()) {
            EXPECT_TRUE(line == nullptr || line->property("text").toString().isEmpty());
        } else {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->property("text").toString(), value.problem);
        }
        EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("testButton"))->isEnabled(), value.problem.isEmpty());
        EXPECT_EQ(ViewHarness::findItem(main, QString::fromUtf8(screen.saveButton))->isEnabled(), value.problem.isEmpty());
    }

    void typeEveryValue(const Screen &screen)
    {
        for (const TypedValue &value : kTypedValues) {
            typeKeyByKey(screen, value);
            if (HasFatalFailure())
                return;
        }
    }

    ViewHarness harness{AppLanguage::en, AppAppearance::light};
    QQuickWindow *main = nullptr;
    std::atomic<bool> probeStopped = false;
};

TEST_F(SFTPFieldTypingTest, TheAddSheetTakesEveryKey)
{
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    launch(shell);
    shell.viewModel().navigation().showSheet(ActiveSheet::addLocation(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("submitButton")); }, 5000));
    AddRepositorySheetState *sheet = shell.delegate().contentState().addLocationSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->pickPreset(QStringLiteral("sftp"));
    sheet->key()->setConfirmed(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("hostField")); }, 5000));
    typeEveryValue({[&] { return sheet->form(); }, [&] { sheet->startConnectionTest(); },
                    [&] { return sheet->isTesting(); }, [&] { return sheet->testEnabled(); },
                    [&] { return sheet->submitEnabled(); }, "submitButton"});
}

TEST_F(SFTPFieldTypingTest, TheEditSheetTakesEveryKey)
{
    const RepositoryProfile nas = sftpLocation(QStringLiteral("NAS"), SFTPAuthMethod::sshKey);
    ShellHarness shell(workspaceOf({nas}, {}), AppLanguage::en, AppAppearance::light);
    shell.keyring().saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, nas.credentialID, nas.name);
    launch(shell);
    shell.viewModel().navigation().showSheet(ActiveSheet::editLocation(nas.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("hostField")); }, 5000));
    EditLocationSheetState *sheet = shell.delegate().contentState().editLocationSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->hasReadStoredSecrets(); }, 5000));
    typeEveryValue({[&] { return sheet->form(); }, [&] { sheet->startConnectionTest(); },
                    [&] { return sheet->isTesting(); }, [&] { return sheet->testEnabled(); },
                    [&] { return sheet->saveEnabled(); }, "saveButton"});
}

TEST_F(SFTPFieldTypingTest, TheWizardsLocationStepTakesEveryKey)
{
    QTemporaryDir home;
    ScopedEnvironment homeVariable{"HOME", home.path()};
    ShellHarness shell(PersistedWorkspaceState{}, AppLanguage::en, AppAppearance::light);
    launch(shell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
    OnboardingWizardState *wizard = shell.delegate().contentState().onboarding();
    ASSERT_NE(wizard, nullptr);
    wizard->continueFromDiskAccess();
    OnboardingLocationStepState *step = wizard->location();
    step->pickPreset(QStringLiteral("sftp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("hostField")); }, 5000));
    typeEveryValue({[&] { return step->form(); }, [&] { step->startConnectionTest(); },
                    [&] { return step->isTesting(); }, [&] { return step->testEnabled(); },
                    [&] { return step->connectionValid(); }, "nextToKeyButton"});
}

// A location stored before its host was refused opens in its sheet, which names the host, and
// is renamed and repaired there by typing.
TEST_F(SFTPFieldTypingTest, ALocationWithARefusedHostIsRenamedAndRepairedInItsSheet)
{
    const RepositoryProfile old = storedWithRefusedHost();
    ShellHarness shell(workspaceOf({old}, {}), AppLanguage::en, AppAppearance::light);
    shell.keyring().saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, old.credentialID, old.name);
    launch(shell);
    shell.viewModel().navigation().showSheet(ActiveSheet::editLocation(old.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("hostField")); }, 5000));
    EditLocationSheetState *sheet = shell.delegate().contentState().editLocationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form()->sftpHost(), QStringLiteral("my nas"));
    EXPECT_EQ(sheet->form()->sftpProblem(), kUnsafeHost);
    EXPECT_FALSE(sheet->saveEnabled());
    EXPECT_FALSE(sheet->testEnabled());

    const auto retype = [&](const char *field, const QString &text) {
        QQuickItem *item = ViewHarness::findItem(main, QString::fromUtf8(field));
        ASSERT_NE(item, nullptr);
        clickIntoField(item);
        QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(main, c.toLatin1());
    };
    retype("displayNameField", QStringLiteral("New NAS"));
    EXPECT_EQ(sheet->form()->displayName(), QStringLiteral("New NAS"));
    EXPECT_FALSE(sheet->saveEnabled());
    retype("hostField", QStringLiteral("nas.local"));
    EXPECT_EQ(sheet->form()->sftpProblem(), QString());
    ASSERT_TRUE(sheet->saveEnabled());

    // The repaired address is a new one: Save tests it first, and the repository opens.
    shell.coordinator().onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
        return ConnectionProbeResult::existingRepositoryUnlocked(2);
    };
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("saveButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.viewModel().navigation().activeSheet(); }, 10000));
    EXPECT_EQ(shell.coordinator().callCount(QStringLiteral("probeConnection")), 1);
    const RepositoryProfile saved = shell.coordinator().workspace().repositories.constFirst();
    EXPECT_EQ(saved.name, QStringLiteral("New NAS"));
    ASSERT_NE(saved.backend.sftpConfig(), nullptr);
    EXPECT_EQ(*saved.backend.sftpConfig(),
              SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("admin"), QStringLiteral("/volume1/backup")));
}

} // namespace
} // namespace halvet::test
