#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "Views/Locations/LocationDetailViewState.h"

#include <QVariantMap>

namespace halvet::test {

// A sample workspace (a cloud bucket, an SFTP server, a removable drive and a NAS folder, two
// plans; short names such as "Repo One", whose widths end in a fraction of a pixel) and the page of one of its locations in one of the situations it can be in, for view
// tests and screenshots. Actions only answer: a removal check says yes, a prune's dry run finds
// snapshots of two computers and three plans, the rest do nothing.
class LocationPageGallery
{
public:
    enum class Scene {
        healthy,          // a checked cloud location with snapshots, two plans (one paused), a prune summary
        ready,            // a location never backed up nor checked, no plan
        unmounted,        // a removable drive that is not connected: the drive row and banner
        credentials,      // an SFTP server whose secrets are incomplete
        connectionError,  // a runtime error, also the view model's message
        checkRunning,     // a check of this location runs
        pruneRunning,     // a prune of this location runs
        pruneWorkingOut,  // a preset chosen: its dry run works out what the prune removes
        pruneAlert,       // the prune confirmation, with what the dry run found
        removeAlert,      // the removal confirmation
        soleDestination,  // the alert that stops the removal of a plan's only destination
        locked,           // a check found the repository locked; a prune waits for the other program's lock
        notAnswering,     // a running backup retries a server that does not answer
        keyringSilent,    // the keyring has not answered for the location's secrets
    };

    explicit LocationPageGallery(AppLanguage language);

    void show(Scene scene);

    static const char *pageWindowQml();
    QVariantMap pageProperties();

    RepositoryProfile cloud;
    RepositoryProfile server;
    RepositoryProfile drive;
    RepositoryProfile nas;
    BackupPlan documents;
    BackupPlan photos;
    LocationDetailViewState page;

private:
    LocationDetailViewState::Inputs inputsFor(const RepositoryProfile &location) const;

    AppLanguage m_language;
    // The prune's dry run answers only once it is stopped.
    bool m_holdsPruneDryRun = false;
};

} // namespace halvet::test
