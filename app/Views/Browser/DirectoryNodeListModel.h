#pragma once

#include "Engine/ResticNode.h"
#include "Localization/AppLanguage.h"
#include "ViewModels/WorkerThreads.h"

#include <QAbstractListModel>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace halvet {

// The rows of the browser's folder list: one per node, in the order given. A list view makes
// delegates only for the rows it shows. The rows of a new list (names, folder or file, size
// texts) are built on a worker thread; the model swaps them in on the GUI thread, and a list
// superseded before its rows were ready is dropped. An empty list empties the model at once.
// A list that replaces one shown keeps the rows the two have in number: they change their data
// (the view keeps its delegates), and only the rows beyond are inserted or removed; then
// listReplaced() tells the view to show the top. The view makes a delegate for each row that
// comes into sight, which costs a millisecond or two each: the first screenful of rows is
// inserted a few at a time, one piece per frame the view lays out (frameLaidOut(); without a
// view showing, a frame's time apart), so that no frame takes longer than one; the rest follows
// at once. The rows of the last lists shown are kept: a folder shown again (from the browser's
// kept listings) needs no rows built. Ticks and the selection are looked up by path when a row is
// read, so changing them never rebuilds the rows.
class DirectoryNodeListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The directory pane gives its list its model.")

    Q_PROPERTY(int count READ count NOTIFY rowsReady)
    // The row of the selected node; -1 when it is not among the rows.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        IsFolderRole,
        CanPreviewRole,
        SizeTextRole,
        CheckedRole,
        SelectedRole,
    };

    struct Row
    {
        QString name;
        QString path;
        bool isFolder = false;
        bool canPreview = false; // a file: a link or a special file has no content to show
        QString sizeText; // empty for folders and files of unknown size
    };

    // What a row shows of the node.
    static Row rowOf(const ResticNode &node, AppLanguage language);

    explicit DirectoryNodeListModel(QObject *parent = nullptr);
    ~DirectoryNodeListModel() override;

    // Starts building the rows of the list unless it is the list shown (or being built) already.
    void setNodes(const QList<ResticNode> &nodes, AppLanguage language);
    void setCheckedPaths(const QSet<QString> &paths);
    void setSelectedPath(const std::optional<QString> &path);

    int count() const { return m_rowCount; }
    int selectedRow() const { return m_selectedRow; }
    // Whether the rows of some list are still being built (also of one superseded meanwhile) or
    // inserted.
    bool isBuildingRows() const { return m_workers.runningCount() > 0 || m_rowCount < int(m_rows->size()); }
    // The nodes whose rows the model shows now, all inserted.
    const QList<ResticNode> &nodes() const { return m_readyNodes; }
    std::optional<ResticNode> nodeAt(int row) const;
    Q_INVOKABLE int indexOfPath(const QString &path) const;
    // The view's window laid out a frame: the next piece of rows goes in, if any waits.
    Q_INVOKABLE void frameLaidOut();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The rows of the last list given are in the model.
    void rowsReady();
    // Another list took the place of the one shown without a reset of the model: the view shows
    // its first row, as after a reset.
    void listReplaced();
    void selectedRowChanged();

private:
    using Rows = std::shared_ptr<const std::vector<Row>>;
    void showRows(quint64 generation, QList<ResticNode> nodes, Rows rows);
    // Inserts the next piece of the rows shown; the last one tells that the rows are ready.
    void insertNextRows();
    void finishRows();
    void notifyRole(int role);
    void findSelectedRow();

    WorkerThreads m_workers;
    // Inserts the next piece when no frame came in a frame's time.
    QTimer *m_pieceTimer = nullptr;
    quint64 m_generation = 0;
    QList<ResticNode> m_requestedNodes;
    AppLanguage m_requestedLanguage = AppLanguage::en;
    bool m_hasRequest = false;
    // The nodes of m_rows, and those whose rows are all in the model.
    QList<ResticNode> m_shownNodes;
    QList<ResticNode> m_readyNodes;
    Rows m_rows = std::make_shared<const std::vector<Row>>();
    // The rows of the lists shown last (the newest last), by their nodes and resolved language.
    struct BuiltRows
    {
        QList<ResticNode> nodes;
        AppLanguage language = AppLanguage::en;
        Rows rows;
    };
    QList<BuiltRows> m_builtRows;
    // The rows the model has: fewer than m_rows only while the rows beyond are being inserted.
    // m_shownNodes and m_rows hold the whole list from the start.
    int m_rowCount = 0;
    QSet<QString> m_checkedPaths;
    std::optional<QString> m_selectedPath;
    int m_selectedRow = -1;
};

} // namespace halvet
