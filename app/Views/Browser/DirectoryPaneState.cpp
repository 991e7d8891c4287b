/*
 * Turns the browser's inputs into what the folder pane shows, and its clicks and keys into calls
 * of the actions. setInputs() keeps the new inputs, hands nodes, ticks and selection to the list
 * model and emits changed(), on which QML reads the getters again. The row methods go the other
 * way: they fetch the node of a row from the model and pass it to an action, if one is set. They
 * change neither ticks nor selection themselves; those follow when new inputs arrive. Only the
 * search query is stored here at once.
 */
#include "DirectoryPaneState.h"

#include <algorithm>
#include <tuple>

namespace halvet {

namespace {

// What the pane reads of the inputs: of the snapshots, the browsed one only.
auto readOf(const SnapshotBrowserInputs &inputs)
{
    // setInputs() compares these values to decide whether anything changed. An input the pane
    // starts to use has to be added here, or a change of it alone would reach neither the model
    // nor QML.
    return std::tuple(inputs.currentDirectoryPath, inputs.breadcrumbs, inputs.selectedSnapshot(), inputs.directoryNodes,
                      inputs.searchResults, inputs.searchQuery, inputs.selectedNode, inputs.checkedNodePaths,
                      inputs.isLoadingNodes, inputs.isSearching, inputs.isRestoring, inputs.language);
}

} // namespace

// Returns a reference into inputs, which has to outlive its use. Results that are present but
// empty still win, so a search without hits shows no rows instead of the folder.
const QList<ResticNode> &DirectoryPaneState::shownNodesOf(const SnapshotBrowserInputs &inputs)
{
    return inputs.searchResults ? *inputs.searchResults : inputs.directoryNodes;
}

bool DirectoryPaneState::searchEnabledFor(const QString &query)
{
    // " \t" gives false and " a" gives true; a line break counts as text.
    for (const QChar c : query) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

DirectoryPaneState::DirectoryPaneState(QObject *parent)
    : QObject(parent)
    , m_nodes(new DirectoryNodeListModel(this))
{
}

void DirectoryPaneState::setInputs(SnapshotBrowserInputs inputs)
{
    // Compared before the move below empties inputs. The new inputs are kept even when equal here,
    // so inputs() is also current in the fields the pane does not read.
    const bool same = readOf(inputs) == readOf(m_inputs);
    m_inputs = std::move(inputs);
    if (same)
        return;
    m_nodes->setNodes(shownNodesOf(m_inputs), m_inputs.language);
    m_nodes->setCheckedPaths(m_inputs.checkedNodePaths);
    m_nodes->setSelectedPath(m_inputs.selectedNode ? std::optional(m_inputs.selectedNode->path) : std::nullopt);
    // Comes after the model has its new list, ticks and selection, so a binding that reacts to it
    // does not meet the old ones.
    emit changed();
}

bool DirectoryPaneState::upEnabled() const
{
    // Off during a search even below the root: the rows are then hits, not the content of the
    // current folder.
    return m_inputs.currentDirectoryPath != QLatin1String("/") && !m_inputs.searchResults;
}

bool DirectoryPaneState::showsHome() const
{
    const std::optional<ResticSnapshot> snapshot = m_inputs.selectedSnapshot();
    return snapshot && !snapshot->paths.isEmpty();
}

QVariantList DirectoryPaneState::breadcrumbMaps() const
{
    QVariantList maps;
    const qsizetype count = m_inputs.breadcrumbs.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Of three elements, the first has no separator and the third is semibold; a single one is
        // semibold without a separator.
        maps.append(QVariantMap{{QStringLiteral("title"), m_inputs.breadcrumbs[i].title},
                                {QStringLiteral("fullPath"), m_inputs.breadcrumbs[i].fullPath},
                                {QStringLiteral("semibold"), i + 1 == count},
                                {QStringLiteral("separator"), i >= 1}});
    }
    return maps;
}

void DirectoryPaneState::setSearchQuery(const QString &query)
{
    if (query == m_inputs.searchQuery)
        return;
    // Stored before the action runs: inputs that come back with the same query then show no
    // difference in it.
    m_inputs.searchQuery = query;
    if (m_actions.setSearchQuery)
        m_actions.setSearchQuery(query);
    emit changed();
}

QString DirectoryPaneState::searchPlaceholder() const
{
    // The language is read at each call. It is among the values of readOf(), so switching it emits
    // changed() and QML fetches this and the other texts again.
    return text("按文件名全局搜索…", "Search filenames across snapshot…");
}

QString DirectoryPaneState::searchText() const
{
    return text("搜索", "Search");
}

QString DirectoryPaneState::clearText() const
{
    return text("清空", "Clear");
}

QString DirectoryPaneState::openText() const
{
    return text("打开", "Open");
}

QString DirectoryPaneState::restoreText() const
{
    return text("恢复…", "Restore…");
}

QString DirectoryPaneState::previewHelp() const
{
    return text("预览 (空格)", "Preview (Space)");
}

void DirectoryPaneState::goUp()
{
    if (upEnabled() && m_actions.navigateUp)
        m_actions.navigateUp();
}

void DirectoryPaneState::goHome()
{
    // showsHome() has to be tested first: it ensures a snapshot with at least one path, which the
    // dereference and first() need.
    if (showsHome() && m_actions.loadDirectory)
        m_actions.loadDirectory(m_inputs.selectedSnapshot()->paths.first());
}

void DirectoryPaneState::openBreadcrumb(int index)
{
    if (index >= 0 && index < m_inputs.breadcrumbs.size() && m_actions.loadDirectory)
        m_actions.loadDirectory(m_inputs.breadcrumbs[index].fullPath);
}

void DirectoryPaneState::submitSearch()
{
    // Whatever the field holds: a blank query ends the search.
    if (m_actions.runSearch)
        m_actions.runSearch();
}

void DirectoryPaneState::clearSearch()
{
    // Does nothing when the query is empty already, while endSearch below is called regardless.
    setSearchQuery(QString());
    // Also a search whose hits have not arrived yet.
    if (m_actions.endSearch)
        m_actions.endSearch();
}

void DirectoryPaneState::clickRow(int row)
{
    if (const auto node = m_nodes->nodeAt(row); node && m_actions.selectNode)
        m_actions.selectNode(*node);
}

void DirectoryPaneState::moveSelection(int step)
{
    const int current = m_nodes->selectedRow();
    // With five rows and the last selected, +1 gives clamp(5, 0, 4) = 4, the current row, so
    // nothing is clicked. Without a selection both directions go to row 0. std::clamp() needs a
    // count of at least 1, so this relies on selectedRow() being -1 for an empty list.
    const int row = current < 0 ? 0 : std::clamp(current + step, 0, m_nodes->count() - 1);
    if (row != current)
        clickRow(row);
}

void DirectoryPaneState::toggleRow(int row)
{
    if (const auto node = m_nodes->nodeAt(row); node && m_actions.toggleChecked)
        m_actions.toggleChecked(node->path);
}

void DirectoryPaneState::openRow(int row)
{
    if (const auto node = m_nodes->nodeAt(row); node && node->isDirectory() && m_actions.loadDirectory)
        m_actions.loadDirectory(node->path);
}

void DirectoryPaneState::previewRow(int row)
{
    // A copy taken before clickRow(), whose action may change the selection or the rows: the node
    // previewed stays the one asked for.
    const auto node = m_nodes->nodeAt(row);
    if (!node || !node->isFile() || !m_actions.previewNode)
        return;
    // The file already selected keeps the versions the inspector lists for it.
    if (m_nodes->selectedRow() != row)
        clickRow(row);
    m_actions.previewNode(*node);
}

void DirectoryPaneState::restoreRow(int row)
{
    const auto node = m_nodes->nodeAt(row);
    if (!node || !restoreEnabled())
        return;
    // Whatever is not a folder goes to restoreFile, links and special files included.
    if (node->isDirectory()) {
        if (m_actions.restoreFolder)
            m_actions.restoreFolder(*node);
    } else if (m_actions.restoreFile) {
        m_actions.restoreFile(*node);
    }
}

} // namespace halvet
