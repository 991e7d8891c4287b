#pragma once

#include <QStringList>

namespace halvet {

// Build products and tool folders that a developer rarely wants backed up.
class DeveloperExcludePreset
{
public:
    static QStringList standardPatterns()
    {
        return {QStringLiteral("node_modules"), QStringLiteral("DerivedData"), QStringLiteral(".venv"),
                QStringLiteral("venv"),         QStringLiteral("__pycache__"), QStringLiteral(".pytest_cache"),
                QStringLiteral("target"),       QStringLiteral(".build"),      QStringLiteral(".swiftpm"),
                QStringLiteral(".gradle"),      QStringLiteral(".DS_Store"),   QStringLiteral(".Trash")};
    }
};

} // namespace halvet
