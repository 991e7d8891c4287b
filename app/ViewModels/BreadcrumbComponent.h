#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace halvet {

// One step of the snapshot browser's path bar: its title and the folder it leads to.
struct BreadcrumbComponent
{
    Q_GADGET
    QML_VALUE_TYPE(breadcrumbComponent)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString fullPath MEMBER fullPath CONSTANT)

public:
    QString title;
    QString fullPath;

    bool operator==(const BreadcrumbComponent &) const = default;
};

} // namespace halvet
