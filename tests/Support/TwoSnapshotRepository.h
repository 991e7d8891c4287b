#pragma once

#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace halvet::test {

// A copy of the template repository whose folder "source" (in the copy's work folder) is backed
// up twice, on 1 and 2 January 2026 at noon: the snapshot browser's tests over real restic make
// one per suite.
struct TwoSnapshotRepository
{
    ResticRepositoryTemplate::Copy copy;
    QString source;
    QString older;
    QString newer;

    // Writes `files` (by paths inside it) into the source folder and backs it up twice; none when
    // restic is not installed. `beforeBackups` runs first, given the copy's restic (to add to the
    // source, or to back up other things before); `betweenBackups` runs between the two backups.
    using Step = std::function<void(const ResticTestRepository &restic, const TwoSnapshotRepository &repository)>;
    static std::unique_ptr<TwoSnapshotRepository> make(const QHash<QString, QByteArray> &files,
                                                       const Step &beforeBackups = {}, const Step &betweenBackups = {});
};

} // namespace halvet::test
