#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace halvet {

// One step of the snapshot browser's path bar: its title and the folder it leads to.
struct BreadcrumbComponent
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString fullPath MEMBER fullPath CONSTANT)

public:
    QString title;
    QString fullPath;

    // The path bar of the folder: the root, then one step per folder on the way.
    static QList<BreadcrumbComponent> componentsOf(const QString &folder);

    bool operator==(const BreadcrumbComponent &) const = default;
};

} // namespace halvet
