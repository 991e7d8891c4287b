#include "DefaultFileFilter.h"

#include "DeveloperExcludePreset.h"

#include <utility>

namespace halvet {

DefaultFileFilter::DefaultFileFilter(bool includeDeveloperPreset, QStringList customPatterns)
    : includeDeveloperPreset(includeDeveloperPreset)
    , customPatterns(std::move(customPatterns))
{
}

QStringList DefaultFileFilter::excludePatterns() const
{
    QStringList patterns;
    if (includeDeveloperPreset)
        patterns = DeveloperExcludePreset::standardPatterns();
    for (const QString &pattern : customPatterns) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            patterns.append(trimmed);
    }
    return patterns;
}

} // namespace halvet
