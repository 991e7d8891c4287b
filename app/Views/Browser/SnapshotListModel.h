#pragma once

#include "Engine/ResticSnapshot.h"
#include "Localization/AppLanguage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace halvet {

// The rows of the browser's snapshot list: one per snapshot, in the order given (newest first).
// A list view makes delegates only for the rows it shows, and a row's texts are made when it is
// first read. Picking another snapshot changes the selection role of two rows; only a new list
// or language resets the rows.
class SnapshotListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The snapshot list gives its view its model.")

public:
    enum Role {
        SnapshotIDRole = Qt::UserRole + 1,
        TimeTextRole,
        ShortIDRole,
        FilesTextRole,
        SelectedRole,
    };

    struct Row
    {
        QString id;
        QString timeText;
        QString shortID;
        QString filesText; // empty when the snapshot has no summary
    };

    // What a row shows of the snapshot.
    static Row rowOf(const ResticSnapshot &snapshot, AppLanguage language);

    explicit SnapshotListModel(QObject *parent = nullptr);

    void setSnapshots(const QList<ResticSnapshot> &snapshots, AppLanguage language);
    void setSelectedID(const std::optional<QString> &id);

    // The row of the selected snapshot; -1 when it is not listed.
    int selectedRow() const { return m_selectedRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int rowOfID(const std::optional<QString> &id) const;
    const Row &rowAt(int index) const;

    QList<ResticSnapshot> m_snapshots;
    AppLanguage m_language = AppLanguage::en;
    QHash<QString, int> m_rowOfID;
    mutable std::vector<std::optional<Row>> m_rows; // made on first read
    std::optional<QString> m_selectedID;
    int m_selectedRow = -1;
};

} // namespace halvet
