#pragma once

#include <QPoint>
#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>
#include <QMetaProperty>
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

// The middle of the item in its window's coordinates: where a person would click it.
inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Clicks the middle of the item; false (and nothing clicked) when there is none.
inline bool clickCentre(QQuickWindow *window, QQuickItem *item)
{
    if (!item)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item));
    return true;
}

// Where the item's top edge lies in its window: a control that must not move keeps it.
inline qreal sceneTop(QQuickItem *item)
{
    return item->mapToScene(QPointF(0, 0)).y();
}

// Whether `item` is visible and shows whole inside `viewport` (both laid out in one window).
inline bool showsWithin(QQuickItem *item, QQuickItem *viewport)
{
    if (!item || !viewport || !item->isVisible())
        return false;
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF port = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
    return port.contains(shown);
}

// The text a control draws: that of the first text item in its tree, as that item lays it out.
// A button's label takes "&" as the mark of a shortcut letter and drops it; its own `text`
// property still reads the text it was given, while the plain text item below holds what is drawn.
inline QString drawnText(QQuickItem *root)
{
    if (!root)
        return {};
    for (const QMetaObject *type = root->metaObject(); type; type = type->superClass()) {
        if (qstrcmp(type->className(), "QQuickText") == 0) {
            const int index = type->indexOfProperty("text");
            return index < 0 ? QString() : type->property(index).read(root).toString();
        }
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        const QString text = drawnText(child);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace halvet::test
