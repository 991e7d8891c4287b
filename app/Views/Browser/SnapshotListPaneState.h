#pragma once

#include "SnapshotBrowserInputs.h"
#include "SnapshotListModel.h"

#include <QObject>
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
    // One row per snapshot: snapshotID, timeText, shortID, filesText (empty for none), selected.
    Q_PROPERTY(SnapshotListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)

public:
    struct Actions
    {
        std::function<void(const ResticSnapshot &)> selectSnapshot;
        std::function<void()> refreshSnapshots; // the browsed location again
    };

    explicit SnapshotListPaneState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString titleText() const;
    QString countText() const { return QString::number(m_inputs.snapshots.size()); }
    SnapshotListModel *rows() const { return m_rows; }
    int selectedIndex() const { return m_rows->selectedRow(); }

    // A picked row: nothing for the selected snapshot or one no longer listed.
    Q_INVOKABLE void pick(const QString &snapshotID);
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    SnapshotBrowserInputs m_inputs;
    Actions m_actions;
    SnapshotListModel *m_rows;
};

} // namespace halvet
