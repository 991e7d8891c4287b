#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace halvet {

// The outcome of BackupEngine::checkRepository(). A failing check ends with an error instead,
// so every result the engine returns has `passed` set.
struct IntegrityCheckResult
{
    bool passed = false;
    QString outputSummary;
    QDateTime checkedAt;
    // The share of the data that was read back, in restic's subset notation ("5%"); absent when
    // only the structure was checked.
    std::optional<QString> readDataSubset;

    bool operator==(const IntegrityCheckResult &) const = default;
};

} // namespace halvet
