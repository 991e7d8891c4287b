/*
 * Gives each wizard test a view model with a scripted coordinator, already switched to English and
 * to the onboarding surface, and helpers that drive a wizard over it. A test opens a wizard,
 * completes its steps, and starts a connection test or the finish; those two helpers return once
 * the work has ended.
 */
#pragma once

#include "Views/Onboarding/OnboardingWizardState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScopedEnvironment.h"
#include "Support/ScriptedCoordinator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace halvet::test {

// The first-run wizard over a view model whose coordinator the test scripts, in an empty home
// folder of its own.
class OnboardingWizardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        coordinator = std::make_shared<ScriptedCoordinator>();
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
        viewModel->navigation().showSurface(WorkspaceSurface::onboarding);
    }

    // The caller owns the wizard. It works on parts of the fixture's view model, so it must not
    // outlive the fixture.
    std::unique_ptr<OnboardingWizardState> open()
    {
        return std::make_unique<OnboardingWizardState>(test::partsOf<OnboardingWizardState>(*viewModel));
    }

    // Steps 2 and 3 complete for a local folder.
    static void completeLocationAndKey(OnboardingWizardState &wizard, const QString &path = QStringLiteral("/srv/backup"))
    {
        wizard.location()->pickPreset(QStringLiteral("local"));
        wizard.location()->form()->setDisplayName(QStringLiteral("Drive"));
        wizard.location()->form()->setLocalPath(path);
        wizard.key()->setConfirmed(true);
    }

    // A failed assertion in this helper leaves only the helper; the test that called it goes on.
    // The same holds for finish().
    void runTest(OnboardingWizardState &wizard)
    {
        wizard.location()->startConnectionTest();
        ASSERT_TRUE(waitUntil([&] { return !wizard.location()->isTesting(); }));
    }

    void finish(OnboardingWizardState &wizard)
    {
        ASSERT_TRUE(wizard.finishEnabled());
        wizard.finish();
        ASSERT_TRUE(waitUntil([&] { return !wizard.isFinishing(); }));
    }

    // A key that the texts lack gives an empty string, not a failure.
    static QString text(const OnboardingWizardState &state, const char *key)
    {
        return state.texts().value(QString::fromUtf8(key)).toString();
    }

    // The order of the fields matters: the home folder exists before its path goes into HOME, and
    // the view model, declared last, is destroyed first.
    QTemporaryDir home;
    ScopedEnvironment homeVariable{"HOME", home.path()};
    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

} // namespace halvet::test
