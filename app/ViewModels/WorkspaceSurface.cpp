/*
 * Turns the surface into its text and back; parsing compares the input with what rawValue()
 * returns for each candidate, so only the switch there spells the names.
 */
#include "WorkspaceSurface.h"

namespace halvet {

QString WorkspaceSurface::rawValue() const
{
    switch (m_value) {
    case main:
        return QStringLiteral("main");
    case restore:
        return QStringLiteral("restore");
    case onboarding:
        return QStringLiteral("onboarding");
    }
    return {};
}

std::optional<WorkspaceSurface> WorkspaceSurface::fromRawValue(const QString &raw)
{
    for (Value value : {main, restore, onboarding}) {
        if (WorkspaceSurface(value).rawValue() == raw)
            return WorkspaceSurface(value);
    }
    return std::nullopt;
}

} // namespace halvet
