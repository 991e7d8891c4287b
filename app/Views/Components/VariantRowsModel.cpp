/*
 * Holds a list of variant maps and turns each new list into row signals for the view. setRows asks
 * rowsAddedOnTop how the new list lines up with the held one by key, then either resets the model
 * or trims the end, inserts on top and updates changed maps in place. The view reads the maps
 * through data, under the one role that roleNames publishes.
 */
#include "VariantRowsModel.h"

#include <QVariantMap>

namespace halvet {

namespace {

constexpr int kRowRole = Qt::UserRole + 1;

} // namespace

VariantRowsModel::VariantRowsModel(QString keyField, QObject *parent)
    : QAbstractListModel(parent)
    , m_keyField(std::move(keyField))
{
}

QVariant VariantRowsModel::keyOf(const QVariant &row) const
{
    // A row without the key field gives an invalid QVariant, so two such rows count as the same
    // row.
    return row.toMap().value(m_keyField);
}

qsizetype VariantRowsModel::rowsAddedOnTop(const QVariantList &rows) const
{
    if (m_rows.isEmpty())
        return rows.isEmpty() ? 0 : -1;
    const QVariant firstKey = keyOf(m_rows.constFirst());
    qsizetype added = 0;
    while (added < rows.size() && keyOf(rows[added]) != firstKey)
        ++added;
    // No incoming row has the first held key, which includes an empty list coming in: setRows then
    // resets.
    if (added == rows.size())
        return -1;
    for (qsizetype index = added; index < rows.size(); ++index) {
        if (index - added >= m_rows.size() || keyOf(rows[index]) != keyOf(m_rows[index - added]))
            return -1;
    }
    return added;
}

void VariantRowsModel::setRows(const QVariantList &rows)
{
    const qsizetype added = rowsAddedOnTop(rows);
    if (added < 0) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // The rows that fell off the end, then the new ones on top.
    const qsizetype kept = rows.size() - added;
    // With keys B, C, D held and A, B, C coming, added is 1 and kept is 2: row 2 goes, then A
    // enters at row 0. Trimming first lets these indices count the old rows.
    if (kept < m_rows.size()) {
        beginRemoveRows(QModelIndex(), int(kept), int(m_rows.size() - 1));
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows(QModelIndex(), 0, int(added - 1));
        m_rows = rows.mid(0, added) + m_rows;
        endInsertRows();
    }
    // Both lists now have the same length and key order, so one index serves both.
    for (qsizetype index = added; index < rows.size(); ++index) {
        if (rows[index] == m_rows[index])
            continue;
        m_rows[index] = rows[index];
        const QModelIndex changed = createIndex(int(index), 0);
        emit dataChanged(changed, changed, {kRowRole});
    }
}

int VariantRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VariantRowsModel::data(const QModelIndex &index, int role) const
{
    if (role != kRowRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_rows[index.row()];
}

QHash<int, QByteArray> VariantRowsModel::roleNames() const
{
    return {{kRowRole, QByteArrayLiteral("modelData")}};
}

} // namespace halvet
