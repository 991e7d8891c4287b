/*
 * Derives everything the snapshot browser screen shows from the last set of inputs it was given,
 * and sends the user's presses on to callbacks. Replacing the inputs emits one signal, on which
 * the views read the texts again. Titles, symbols, descriptions, button labels and button presses
 * all switch on the same content choice, worked out afresh at each call, so a label and its press
 * follow the same rule. A callback that was not set is skipped.
 */
#include "SnapshotBrowserViewState.h"

#include "DirectoryPaneState.h"

#include <algorithm>
#include <tuple>

namespace halvet {

namespace {

using Kind = LocationConnectionStatus::Kind;

// Without a browsed location the given status is ignored and counts as connected, so a status left
// in the inputs belongs to no location.
LocationConnectionStatus statusOf(const SnapshotBrowserInputs &inputs)
{
    return inputs.restoreRepository ? inputs.connectionStatus : LocationConnectionStatus::connected();
}

// What the screen reads of the inputs.
auto readOf(const SnapshotBrowserInputs &inputs)
{
    // The tuple holds references, so comparing two of them copies no list; it must not outlive the
    // inputs. A getter that starts to read another input needs it here too, or its views are not
    // told of a change.
    return std::tie(inputs.repositories, inputs.restoreRepository, inputs.connectionStatus, inputs.snapshots,
                    inputs.isLoadingSnapshots, inputs.activeErrorMessage, inputs.selectedNode, inputs.language);
}

} // namespace

SnapshotBrowserViewState::Content SnapshotBrowserViewState::contentOf(const SnapshotBrowserInputs &inputs)
{
    const bool hasLocation = inputs.restoreRepository.has_value();
    // This and the next test ignore the snapshot list: a location whose drive is gone leaves the
    // panes even with 12 snapshots still listed.
    if (hasLocation && statusOf(inputs).kind() == Kind::unmounted)
        return Content::unmounted;
    if (hasLocation && statusOf(inputs).kind() == Kind::credentialsIncomplete)
        return Content::credentialsIncomplete;
    // Tested before the connection error, so a retry shows loading rather than the previous error.
    // With 12 snapshots already listed a refresh falls through to the panes, which stay on show
    // while it runs.
    if (inputs.isLoadingSnapshots && inputs.snapshots.isEmpty())
        return Content::loading;
    // A failed connection takes the screen only when there is nothing to show; snapshots listed
    // earlier stay browsable.
    if (hasLocation && statusOf(inputs).kind() == Kind::connectionError && inputs.snapshots.isEmpty())
        return Content::connectionError;
    if (inputs.snapshots.isEmpty())
        return Content::noSnapshots;
    return Content::panes;
}

QString SnapshotBrowserViewState::contentName(Content content)
{
    switch (content) {
    case Content::unmounted:
        return QStringLiteral("unmounted");
    case Content::credentialsIncomplete:
        return QStringLiteral("credentialsIncomplete");
    case Content::loading:
        return QStringLiteral("loading");
    case Content::connectionError:
        return QStringLiteral("connectionError");
    case Content::noSnapshots:
        return QStringLiteral("noSnapshots");
    case Content::panes:
        // No default case, so a compiler can warn when a new content has no name here.
        break;
    }
    return QStringLiteral("panes");
}

SnapshotBrowserViewState::SnapshotBrowserViewState(QObject *parent)
    : QObject(parent)
{
}

void SnapshotBrowserViewState::setInputs(SnapshotBrowserInputs inputs)
{
    // Compared before the move below overwrites the old inputs. The new ones are stored even when
    // equal, because the comparison covers only part of them and the Space key hands the whole set
    // to the folder list's rules.
    const bool same = readOf(inputs) == readOf(m_inputs);
    m_inputs = std::move(inputs);
    if (!same)
        emit changed();
}

QString SnapshotBrowserViewState::locationName() const
{
    return m_inputs.restoreRepository ? m_inputs.restoreRepository->name : QString();
}

QString SnapshotBrowserViewState::backText() const
{
    return QStringLiteral("← ") + text("返回主界面", "Back");
}

QString SnapshotBrowserViewState::titleText() const
{
    return text("历史快照与文件恢复", "Snapshots & File Recovery");
}

QVariantList SnapshotBrowserViewState::pickerEntries() const
{
    QVariantList entries;
    for (const RepositoryProfile &location : m_inputs.repositories) {
        // The entries keep the order of the repositories, because the picker's index comes back to
        // chooseLocation as an index into that list.
        entries.append(QVariantMap{{QStringLiteral("id"), location.id.toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("name"), location.name}});
    }
    return entries;
}

int SnapshotBrowserViewState::pickerIndex() const
{
    // -1 means no entry at all. With locations A, B, C and C browsed the result is 2; with none
    // browsed, or one that is no longer listed, it falls back to 0.
    if (m_inputs.repositories.isEmpty())
        return -1;
    if (m_inputs.restoreRepository) {
        for (qsizetype i = 0; i < m_inputs.repositories.size(); ++i) {
            if (m_inputs.repositories[i].id == m_inputs.restoreRepository->id)
                return int(i);
        }
    }
    return 0;
}

QString SnapshotBrowserViewState::dismissText() const
{
    return text("关闭", "Dismiss");
}

QString SnapshotBrowserViewState::stateTitle() const
{
    // The first three contents arise only with a browsed location, so its name can be put in their
    // texts. Loading and the panes have no title and give an empty string.
    switch (content()) {
    case Content::unmounted:
        return text("存储位置当前「磁盘未连接」", "Storage Location: Disk Not Connected");
    case Content::credentialsIncomplete:
        return text("存储位置缺少访问密钥", "Access Credentials Missing");
    case Content::connectionError:
        return localized(m_inputs.language, QStringLiteral("无法读取「") + locationName() + QStringLiteral("」快照列表"),
                         QStringLiteral("Unable to Load Snapshots"));
    case Content::noSnapshots:
        return text("该存储位置尚无历史快照", "No Snapshots Yet");
    case Content::loading:
    case Content::panes:
        break;
    }
    return {};
}

QString SnapshotBrowserViewState::stateSymbol() const
{
    switch (content()) {
    case Content::unmounted:
        return QStringLiteral("externaldrive.badge.minus");
    case Content::credentialsIncomplete:
        return QStringLiteral("key.fill");
    case Content::connectionError:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Content::noSnapshots:
        return QStringLiteral("clock.arrow.circlepath");
    case Content::loading:
    case Content::panes:
        break;
    }
    return {};
}

QString SnapshotBrowserViewState::stateDescription() const
{
    const QString name = locationName();
    switch (content()) {
    case Content::unmounted:
        return localized(m_inputs.language,
                         QStringLiteral("无法读取「") + name + QStringLiteral("」的本地加密仓库。请先将该移动硬盘接入电脑。"),
                         QStringLiteral("Connect '") + name
                             + QStringLiteral("' first or switch to another online storage location."));
    case Content::credentialsIncomplete:
        return localized(m_inputs.language,
                         QStringLiteral("「") + name
                             + QStringLiteral("」的密钥环中尚未补填完整访问密钥（如 Secret Access Key），暂时无法读取快照列表。"),
                         QStringLiteral("'") + name
                             + QStringLiteral("' is missing required credentials (such as Secret Access Key) in keyring."));
    case Content::connectionError:
        // The status carries its own message, so this text is passed on as it is and not chosen by
        // language here.
        return statusOf(m_inputs).message();
    case Content::noSnapshots:
        return text("该存储位置刚完成初始化，还没有写入过备份数据。",
                    "Run a backup plan targeting this location or refresh if written elsewhere.");
    case Content::loading:
    case Content::panes:
        break;
    }
    return {};
}

QString SnapshotBrowserViewState::primaryButtonText() const
{
    switch (content()) {
    case Content::unmounted:
        return text("刷新磁盘状态", "Refresh");
    case Content::credentialsIncomplete:
        return text("补填访问密钥…", "Complete Credentials…");
    case Content::connectionError:
        return text("重试读取", "Retry");
    case Content::noSnapshots:
        return text("刷新快照", "Refresh");
    case Content::loading:
    case Content::panes:
        break;
    }
    return {};
}

QString SnapshotBrowserViewState::secondaryButtonText() const
{
    switch (content()) {
    case Content::connectionError:
        return text("编辑连接参数…", "Edit Connection…");
    case Content::noSnapshots:
        return text("返回主界面", "Back");
    default:
        return {};
    }
}

QString SnapshotBrowserViewState::loadingText() const
{
    return text("正在读取快照列表…", "Loading snapshots from repository…");
}

void SnapshotBrowserViewState::setSearchFieldFocused(bool focused)
{
    // An equal value stops here, so a view that writes back the value it was just told does not
    // set off another signal.
    if (m_searchFieldFocused == focused)
        return;
    m_searchFieldFocused = focused;
    emit searchFieldFocusedChanged();
}

void SnapshotBrowserViewState::back()
{
    // The previews are ended before the main surface is shown, while this screen is still the
    // current one.
    if (m_actions.cleanupTransientPreviews)
        m_actions.cleanupTransientPreviews();
    if (m_actions.showMainSurface)
        m_actions.showMainSurface();
}

void SnapshotBrowserViewState::chooseLocation(int index)
{
    // Accepts 0 to 2 for three locations; the -1 of an empty picker ends here.
    if (index < 0 || index >= m_inputs.repositories.size() || !m_actions.openRestoreBrowser)
        return;
    const QUuid &chosen = m_inputs.repositories[index].id;
    // The location on show: its ticks, folder and search stay as they are.
    if (m_inputs.restoreRepository && m_inputs.restoreRepository->id == chosen)
        return;
    m_actions.openRestoreBrowser(chosen);
}

void SnapshotBrowserViewState::dismissError()
{
    if (m_actions.dismissError)
        m_actions.dismissError();
}

void SnapshotBrowserViewState::triggerPrimary()
{
    // Stays empty when no location is browsed, which can happen with no snapshots listed but not
    // with the other contents that have a button.
    const std::optional<QUuid> locationID =
        m_inputs.restoreRepository ? std::optional(m_inputs.restoreRepository->id) : std::nullopt;
    // The content is worked out at the press, so the action fits the inputs of that moment even if
    // they changed since the button was drawn.
    switch (content()) {
    case Content::unmounted:
        // Two refreshes, in this order: the machine's state, then the list of this location.
        if (m_actions.refreshSystemSnapshot)
            m_actions.refreshSystemSnapshot();
        if (m_actions.refreshSnapshots)
            m_actions.refreshSnapshots(locationID);
        break;
    case Content::credentialsIncomplete:
        // Editing leads away from the browser, so the previews end first.
        if (m_actions.cleanupTransientPreviews)
            m_actions.cleanupTransientPreviews();
        if (m_actions.editLocation && locationID)
            m_actions.editLocation(*locationID);
        break;
    case Content::connectionError:
        if (m_actions.refreshSnapshots)
            m_actions.refreshSnapshots(locationID);
        break;
    case Content::noSnapshots:
        // No id is passed, which asks for the browsed location's list.
        if (m_actions.refreshSnapshots)
            m_actions.refreshSnapshots(std::nullopt);
        break;
    case Content::loading:
    case Content::panes:
        break;
    }
}

void SnapshotBrowserViewState::triggerSecondary()
{
    switch (content()) {
    case Content::connectionError:
        if (m_actions.cleanupTransientPreviews)
            m_actions.cleanupTransientPreviews();
        if (m_actions.editLocation && m_inputs.restoreRepository)
            m_actions.editLocation(m_inputs.restoreRepository->id);
        break;
    case Content::noSnapshots:
        // Leaving the screen removes the previews.
        if (m_actions.showMainSurface)
            m_actions.showMainSurface();
        break;
    default:
        break;
    }
}

bool SnapshotBrowserViewState::handleSpaceKey()
{
    // The test for a selected node comes before its use; the order of these conditions keeps an
    // empty selection from being read. A refused press returns false, so the key is left for
    // others, such as a space typed in the search field.
    if (m_searchFieldFocused || content() != Content::panes || !m_inputs.selectedNode
        || !m_inputs.selectedNode->isFile())
        return false;
    // Only the file of a row on show: not one selected in a list that is gone.
    const QList<ResticNode> &shown = DirectoryPaneState::shownNodesOf(m_inputs);
    const QString &path = m_inputs.selectedNode->path;
    // Nodes are matched by path, so a selected file that a search or another folder has taken out
    // of the shown rows is not previewed.
    if (std::none_of(shown.cbegin(), shown.cend(), [&](const ResticNode &node) { return node.path == path; }))
        return false;
    if (m_actions.previewNode)
        m_actions.previewNode(*m_inputs.selectedNode);
    // The press counts as taken even when no preview callback is set.
    return true;
}

bool SnapshotBrowserViewState::handleArrowKey(int step)
{
    // Unlike Space, the arrows need no selected node.
    if (m_searchFieldFocused || content() != Content::panes)
        return false;
    if (m_actions.moveSelection)
        m_actions.moveSelection(step);
    // Returned whether or not the selection could move, so at the end of the list the key is still
    // taken.
    return true;
}

} // namespace halvet
