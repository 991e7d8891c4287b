#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace halvet::test {

// The item of that object name in the window's visual tree, also one a Repeater or a Loader
// made (those are not the QObject children of the window); nullptr when there is none.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

} // namespace halvet::test
