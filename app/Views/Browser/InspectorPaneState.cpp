/*
 * Turns the snapshot browser's current inputs into the inspector's texts, symbol, version rows and
 * enabled flags, and turns its button presses into calls of the injected actions. setInputs
 * replaces the stored inputs and sends the changed signal that the properties share; the getters
 * keep no results and compute from those inputs on each read. The invokable methods look at the
 * state again before they call an action, so a press that arrives after the selection has gone
 * does nothing, and an action that was not set is skipped.
 */
#include "InspectorPaneState.h"

#include "Services/ByteCountFormatter.h"
#include "Services/DateTimeFieldsFormatter.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <tuple>

namespace halvet {

namespace {

// What the inspector reads of the inputs.
auto readOf(const SnapshotBrowserInputs &inputs)
{
    // std::tie holds references, so comparing two of these copies no lists. A field that a getter
    // starts to read has to be added here, or its change alone sends no signal.
    return std::tie(inputs.selectedNode, inputs.isRestoring, inputs.isPreviewingQuickLook, inputs.fileVersions,
                    inputs.isLoadingFileVersions, inputs.language);
}

} // namespace

InspectorPaneState::InspectorPaneState(QObject *parent)
    : QObject(parent)
{
}

void InspectorPaneState::setInputs(SnapshotBrowserInputs inputs)
{
    // Compared before the move below, because both tuples refer into the objects themselves.
    const bool same = readOf(inputs) == readOf(m_inputs);
    m_inputs = std::move(inputs);
    // The new inputs are already stored here, so a slot that reads a getter sees the new values.
    // They are stored even when nothing read here changed, which keeps inputs() current.
    if (!same)
        emit changed();
}

QString InspectorPaneState::placeholderText() const
{
    return text("请选择文件查看详情", "Select a file to inspect");
}

QString InspectorPaneState::headerSymbol() const
{
    // Asked before the name, since a folder called "scan.png" would otherwise match as an image.
    if (isFolder())
        return QStringLiteral("folder.fill");
    // The kind of a file by its name alone: the file lies in a snapshot, not on this disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(nameText(), QMimeDatabase::MatchExtension);
    if (type.name().startsWith(QLatin1String("image/")))
        return QStringLiteral("photo");
    if (type.inherits(QStringLiteral("application/pdf")))
        return QStringLiteral("doc.richtext");
    // inherits follows parent types, so source code such as main.cpp counts as text. The image
    // test has to come first: SVG descends from XML and so from plain text, and would end here
    // instead.
    if (type.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("doc.text");
    return QStringLiteral("doc");
}

QString InspectorPaneState::headerCaption() const
{
    return isFolder() ? text("文件夹摘要", "Folder Summary") : text("文件元数据", "File Inspector");
}

QString InspectorPaneState::nameText() const
{
    return m_inputs.selectedNode ? m_inputs.selectedNode->name : QString();
}

QString InspectorPaneState::sizeText() const
{
    // Tests whether a size is present, not whether it is above zero, so an empty file still gets a
    // text.
    if (!m_inputs.selectedNode || isFolder() || !m_inputs.selectedNode->size)
        return {};
    return ByteCountFormatter::fileStyle(*m_inputs.selectedNode->size, m_inputs.language);
}

QString InspectorPaneState::modifiedText() const
{
    if (!m_inputs.selectedNode || !m_inputs.selectedNode->mtime)
        return {};
    return DateTimeFieldsFormatter::format(*m_inputs.selectedNode->mtime,
                                           DateTimeFieldsFormatter::Fields::yearMonthDayTime, m_inputs.language);
}

QString InspectorPaneState::pathText() const
{
    return m_inputs.selectedNode ? m_inputs.selectedNode->path : QString();
}

QString InspectorPaneState::restoreFolderText() const
{
    return text("恢复此文件夹…", "Restore Folder…");
}

QString InspectorPaneState::versionTitle() const
{
    return text("历史版本对比", "Version History");
}

QString InspectorPaneState::compareText() const
{
    return text("查询", "Compare");
}

QString InspectorPaneState::versionContent() const
{
    // Loading goes first: while a lookup runs, rows still held from an earlier one are not shown.
    // A lookup that ended without rows falls through to the hint.
    if (m_inputs.isLoadingFileVersions)
        return QStringLiteral("scanning");
    if (!m_inputs.fileVersions.isEmpty())
        return QStringLiteral("list");
    return QStringLiteral("hint");
}

QString InspectorPaneState::scanningText() const
{
    return text("检索快照历史…", "Scanning snapshots…");
}

QString InspectorPaneState::hintText() const
{
    return text("点击「查询」比较不同快照中的文件修订时间与大小。", "Click Compare to inspect versions across snapshots.");
}

QVariantList InspectorPaneState::versionRows() const
{
    // The rows keep the order of fileVersions, so a row's position is the index that
    // previewVersion and restoreVersion expect.
    QVariantList rows;
    for (const SnapshotFileVersion &version : m_inputs.fileVersions) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), version.id()},
            {QStringLiteral("shortID"), version.shortSnapshotID},
            {QStringLiteral("timeText"), DateTimeFieldsFormatter::format(version.snapshotTime,
                                                                         DateTimeFieldsFormatter::Fields::monthDayTime,
                                                                         m_inputs.language)},
            {QStringLiteral("modified"), version.isModifiedFromOlder},
            {QStringLiteral("canPreview"), version.node.isFile()},
        });
    }
    return rows;
}

QString InspectorPaneState::diffText() const
{
    return text("变更", "Diff");
}

QString InspectorPaneState::previewText() const
{
    return m_inputs.isPreviewingQuickLook ? text("正在加载预览…", "Loading Preview…")
                                          : text("预览 (空格)", "Preview (Space)");
}

QString InspectorPaneState::restoreFileText() const
{
    return text("恢复到指定文件夹…", "Restore File…");
}

void InspectorPaneState::restoreFolder()
{
    // isFolder is false without a selection, so the dereference below has a node.
    if (isFolder() && restoreEnabled() && m_actions.restoreFolder)
        m_actions.restoreFolder(*m_inputs.selectedNode);
}

void InspectorPaneState::compare()
{
    // hasSelection is asked as well because isFolder is also false when nothing is selected.
    if (hasSelection() && !isFolder() && compareEnabled() && m_actions.loadVersionHistory)
        m_actions.loadVersionHistory();
}

void InspectorPaneState::preview()
{
    if (showsPreview() && previewEnabled() && m_actions.previewNode)
        m_actions.previewNode(*m_inputs.selectedNode, std::nullopt);
}

void InspectorPaneState::restoreFile()
{
    // Wider than preview(): a link is neither a folder nor a regular file, so it can be restored
    // but not previewed.
    if (hasSelection() && !isFolder() && restoreEnabled() && m_actions.restoreFile)
        m_actions.restoreFile(*m_inputs.selectedNode, std::nullopt);
}

void InspectorPaneState::previewVersion(int index)
{
    // The index comes from a row drawn earlier, and the list may have become shorter since.
    if (index < 0 || index >= m_inputs.fileVersions.size() || !m_actions.previewNode)
        return;
    const SnapshotFileVersion &version = m_inputs.fileVersions[index];
    if (version.node.isFile())
        m_actions.previewNode(version.node, version.snapshotID);
}

void InspectorPaneState::restoreVersion(int index)
{
    // Unlike previewVersion this does not ask for a regular file, but it does nothing while a
    // restore runs.
    if (index < 0 || index >= m_inputs.fileVersions.size() || !restoreEnabled() || !m_actions.restoreFile)
        return;
    const SnapshotFileVersion &version = m_inputs.fileVersions[index];
    m_actions.restoreFile(version.node, version.snapshotID);
}

} // namespace halvet
