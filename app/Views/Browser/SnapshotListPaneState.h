#pragma once

#include "SnapshotBrowserInputs.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the snapshot list beside the browser's folders: the header with the count, one
// row per snapshot in the order listed (newest first) and which row is picked.
class SnapshotListPaneState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The snapshot browser gives its list its state.")

    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    // One map per snapshot: id, timeText, shortID, filesText (empty for none), selected.
    Q_PROPERTY(QVariantList rows READ rowMaps NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)

public:
    struct Actions
    {
        std::function<void(const ResticSnapshot &)> selectSnapshot;
        std::function<void()> refreshSnapshots; // the browsed location again
    };

    struct Row
    {
        QString id;
        QString timeText;
        QString shortID;
        QString filesText;
        bool selected = false;
    };

    static QList<Row> rowsOf(const SnapshotBrowserInputs &inputs);

    explicit SnapshotListPaneState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString titleText() const;
    QString countText() const { return QString::number(m_inputs.snapshots.size()); }
    QVariantList rowMaps() const;
    int selectedIndex() const;

    // A picked row: nothing for the selected snapshot or one no longer listed.
    Q_INVOKABLE void pick(const QString &snapshotID);
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    SnapshotBrowserInputs m_inputs;
    Actions m_actions;
};

} // namespace halvet
