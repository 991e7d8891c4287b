#pragma once

#include <QStringList>

namespace halvet {

// The exclusion rules of one plan: the optional developer preset and the user's own patterns.
struct DefaultFileFilter
{
    bool includeDeveloperPreset = false;
    QStringList customPatterns;

    DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns);

    // The developer preset (when on) followed by the trimmed, non-empty custom patterns in
    // their stored order.
    QStringList excludePatterns() const;
};

} // namespace halvet
