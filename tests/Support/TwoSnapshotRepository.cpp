/*
 * Makes a copy of the shared template repository and backs up one source folder into it twice, at
 * fixed times a day apart. The steps get the struct while it is being filled: source is set for
 * both, older only from betweenBackups on, newer for neither.
 */
#include "Support/TwoSnapshotRepository.h"

#include "Support/TestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace halvet::test {

std::unique_ptr<TwoSnapshotRepository>
TwoSnapshotRepository::make(const QHash<QString, QByteArray> &files, const Step &beforeBackups,
                            const Step &betweenBackups)
{
    // Callers must check for null before they use the result.
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable() || !ResticRepositoryTemplate::shared())
        return nullptr;
    auto made = std::make_unique<TwoSnapshotRepository>(
        TwoSnapshotRepository{ResticRepositoryTemplate::shared()->makeCopy(), {}, {}, {}});
    made->source = QDir(made->copy.workFolder()).filePath(QStringLiteral("source"));
    ResticTestRepository::writeFiles(made->source, files);
    const ResticTestRepository restic(made->copy.repositoryPath(), made->copy.password(),
                                      made->copy.cacheDirectory());
    // An empty std::function throws when called, so a step left out is tested for first.
    if (beforeBackups)
        beforeBackups(restic, *made);
    made->older = restic.backup({made->source}, std::nullopt, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    if (betweenBackups)
        betweenBackups(restic, *made);
    made->newer = restic.backup({made->source}, std::nullopt, QDateTime(QDate(2026, 1, 2), QTime(12, 0)));
    return made;
}

} // namespace halvet::test
