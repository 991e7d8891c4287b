#pragma once

// The helpers the engine's implementation files share, defined in ResticEngine_Frame.cpp. Only
// the ResticEngine*.cpp files include this header.

#include "ResticBackendNotice.h"
#include "ResticProcessRunner.h"

#include <QSet>
#include <QString>
#include <functional>

namespace halvet {

namespace engine {

// The exit statuses of a command that allows only success.
extern const QSet<qint32> onlySuccess;

// Stops a repository command whose storage server refused its credentials: restic would retry
// the refused request for many minutes, and no retry can change the answer. Hands every other
// notice of the backend to onNotice, when given.
ResticProcessRunner::ErrorLineWatch backendWatch(std::function<void(const ResticBackendNotice &)> onNotice = {});

// restic reads a blank snapshot ID as the latest snapshot (and a search as one of every snapshot).
void requireSnapshotID(const QString &snapshotID);

// A snapshot path as restic lists it: absolute and clean.
QString cleanSnapshotPath(const QString &path);

} // namespace engine

} // namespace halvet
