#pragma once

#include "SnapshotBrowserInputs.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the browser's inspector: the placeholder, the selected node's header and details
// (name, size, modification time, path), the folder's restore button, and for anything else the
// version history with its rows and the preview and restore buttons.
class InspectorPaneState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The snapshot browser gives its inspector its state.")

    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool isFolder READ isFolder NOTIFY changed)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QString headerCaption READ headerCaption NOTIFY changed)
    Q_PROPERTY(QString nameText READ nameText NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString modifiedText READ modifiedText NOTIFY changed)
    Q_PROPERTY(QString pathText READ pathText NOTIFY changed)
    Q_PROPERTY(QString restoreFolderText READ restoreFolderText NOTIFY changed)
    Q_PROPERTY(QString versionTitle READ versionTitle NOTIFY changed)
    Q_PROPERTY(QString compareText READ compareText NOTIFY changed)
    Q_PROPERTY(bool compareEnabled READ compareEnabled NOTIFY changed)
    // "scanning", "list" or "hint".
    Q_PROPERTY(QString versionContent READ versionContent NOTIFY changed)
    Q_PROPERTY(QString scanningText READ scanningText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    // One map per version: id, shortID, timeText, modified, canPreview.
    Q_PROPERTY(QVariantList versionRows READ versionRows NOTIFY changed)
    Q_PROPERTY(QString diffText READ diffText NOTIFY changed)
    // A file: a link or a special file has no content to preview.
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY changed)
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY changed)
    Q_PROPERTY(QString restoreFileText READ restoreFileText NOTIFY changed)
    Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY changed)

public:
    struct Actions
    {
        std::function<void(const ResticNode &)> restoreFolder;
        std::function<void()> loadVersionHistory;
        // A node of the snapshot given, or of the browsed one for none.
        std::function<void(const ResticNode &, const std::optional<QString> &snapshotID)> previewNode;
        std::function<void(const ResticNode &, const std::optional<QString> &snapshotID)> restoreFile;
    };

    explicit InspectorPaneState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    bool hasSelection() const { return m_inputs.selectedNode.has_value(); }
    bool isFolder() const { return m_inputs.selectedNode && m_inputs.selectedNode->isDirectory(); }
    QString placeholderText() const;
    // The tile's symbol by the kind of the selection: a folder, a picture, a PDF, a text or any
    // other file.
    QString headerSymbol() const;
    QString headerCaption() const;
    QString nameText() const;
    QString sizeText() const;
    QString modifiedText() const;
    QString pathText() const;
    QString restoreFolderText() const;
    QString versionTitle() const;
    QString compareText() const;
    bool compareEnabled() const { return !m_inputs.isLoadingFileVersions; }
    QString versionContent() const;
    QString scanningText() const;
    QString hintText() const;
    QVariantList versionRows() const;
    QString diffText() const;
    bool showsPreview() const { return m_inputs.selectedNode && m_inputs.selectedNode->isFile(); }
    QString previewText() const;
    bool previewEnabled() const { return !m_inputs.isPreviewingQuickLook; }
    QString restoreFileText() const;
    bool restoreEnabled() const { return !m_inputs.isRestoring; }

    Q_INVOKABLE void restoreFolder();
    Q_INVOKABLE void compare();
    Q_INVOKABLE void preview();
    Q_INVOKABLE void restoreFile();
    Q_INVOKABLE void previewVersion(int index);
    Q_INVOKABLE void restoreVersion(int index);

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};

    SnapshotBrowserInputs m_inputs;
    Actions m_actions;
};

} // namespace halvet
