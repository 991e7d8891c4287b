#pragma once

#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include <QObject>
#include <memory>

namespace halvet::test {

// A view model over a scripted coordinator with its private environment, as one object that can
// be handed to an owner (the QML engine of a harness, so that it outlives the windows the
// engine made): for pictures and view tests that need a view model but no restic.
class ViewModelSandbox : public QObject
{
public:
    explicit ViewModelSandbox(AppLanguage language, QObject *parent = nullptr)
        : QObject(parent)
        , coordinator(std::make_shared<ScriptedCoordinator>())
        , viewModel(environment.makeViewModel(coordinator))
    {
        viewModel->settings().setAppLanguage(language);
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

} // namespace halvet::test
