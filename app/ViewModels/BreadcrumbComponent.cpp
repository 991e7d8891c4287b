/*
 * Splits a folder path into name and path pairs from the root down: "/srv/data" gives "/", then
 * "srv" at "/srv" and "data" at "/srv/data".
 */
#include "BreadcrumbComponent.h"

namespace halvet {

QList<BreadcrumbComponent> BreadcrumbComponent::componentsOf(const QString &folder)
{
    const QString slash = QStringLiteral("/");
    QList<BreadcrumbComponent> components{{slash, slash}};
    QString runningPath;
    // Empty pieces are skipped, so doubled or trailing slashes add no components.
    const QStringList pieces = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        runningPath += slash + piece;
        components.append({piece, runningPath});
    }
    return components;
}

} // namespace halvet
