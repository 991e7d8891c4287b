/*
 * Gives each indicator state a fixed lowercase English name, and a value outside the enum a null
 * string.
 */
#include "ViewModels/MenuBarIndicatorState.h"

namespace halvet {

QString MenuBarIndicatorState::name() const
{
    switch (m_value) {
    case idle:
        return QStringLiteral("idle");
    case running:
        return QStringLiteral("running");
    case failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace halvet
