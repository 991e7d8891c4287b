#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

// A repeater's rows that change in place: one map per row, read by the delegate as `modelData`.
// A new list with the same rows (the same value under the key field, in the same order), maybe
// with new rows on top and fewer at the end, inserts and removes just those rows and changes the
// maps that differ, so the other delegates stay and their bindings follow; any other list makes
// the rows anew.
class VariantRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A state gives its view its rows.")

public:
    explicit VariantRowsModel(QString keyField, QObject *parent = nullptr);

    void setRows(const QVariantList &rows);
    const QVariantList &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariant keyOf(const QVariant &row) const;
    // How many of `rows` come on top of the rows shown, the rest being the first of those in
    // order; -1 when they are other rows.
    qsizetype rowsAddedOnTop(const QVariantList &rows) const;

    QString m_keyField;
    QVariantList m_rows;
};

} // namespace halvet
