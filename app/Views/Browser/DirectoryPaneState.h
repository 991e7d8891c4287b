#pragma once

#include "DirectoryNodeListModel.h"
#include "SnapshotBrowserInputs.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the browser's folder pane: Up, Home, the breadcrumb trail, the busy indicator,
// the search row, which list the rows show (the folder or the search results) and the rows'
// actions. The rows themselves are in its list model.
class DirectoryPaneState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The snapshot browser gives its folder pane its state.")

    Q_PROPERTY(bool upEnabled READ upEnabled NOTIFY changed)
    Q_PROPERTY(bool showsHome READ showsHome NOTIFY changed)
    // One map per element: title, fullPath, semibold (the last one), separator (all but the first).
    Q_PROPERTY(QVariantList breadcrumbs READ breadcrumbMaps NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY changed)
    Q_PROPERTY(bool showsClear READ showsClear NOTIFY changed)
    Q_PROPERTY(QString clearText READ clearText NOTIFY changed)
    Q_PROPERTY(bool showsPaths READ showsPaths NOTIFY changed)
    Q_PROPERTY(QString openText READ openText NOTIFY changed)
    Q_PROPERTY(QString restoreText READ restoreText NOTIFY changed)
    Q_PROPERTY(QString previewHelp READ previewHelp NOTIFY changed)
    Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY changed)
    Q_PROPERTY(DirectoryNodeListModel *nodes READ nodes CONSTANT)

public:
    struct Actions
    {
        std::function<void()> navigateUp;
        // Loads a folder of the browsed snapshot.
        std::function<void(const QString &path)> loadDirectory;
        std::function<void(const QString &)> setSearchQuery;
        std::function<void()> runSearch;
        std::function<void()> endSearch; // stops a running search, searchResults to none
        // Selects the node and forgets the version history of the previous one.
        std::function<void(const ResticNode &)> selectNode;
        std::function<void(const QString &path)> toggleChecked;
        std::function<void(const ResticNode &)> previewNode;
        std::function<void(const ResticNode &)> restoreFolder;
        std::function<void(const ResticNode &)> restoreFile;
    };

    // The list shown: the search results while a search is active, else the folder.
    static const QList<ResticNode> &shownNodesOf(const SnapshotBrowserInputs &inputs);
    // The query trimmed of spaces and tabs only, as the Search button tests it.
    static bool searchEnabledFor(const QString &query);

    explicit DirectoryPaneState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    bool upEnabled() const;
    bool showsHome() const;
    QVariantList breadcrumbMaps() const;
    bool busy() const { return m_inputs.isLoadingNodes || m_inputs.isSearching; }
    QString searchQuery() const { return m_inputs.searchQuery; }
    void setSearchQuery(const QString &query);
    QString searchPlaceholder() const;
    QString searchText() const;
    bool searchEnabled() const { return searchEnabledFor(m_inputs.searchQuery); }
    bool showsClear() const { return m_inputs.searchResults.has_value(); }
    QString clearText() const;
    bool showsPaths() const { return m_inputs.searchResults.has_value(); }
    QString openText() const;
    QString restoreText() const;
    QString previewHelp() const;
    bool restoreEnabled() const { return !m_inputs.isRestoring; }
    DirectoryNodeListModel *nodes() const { return m_nodes; }

    Q_INVOKABLE void goUp();
    Q_INVOKABLE void goHome();
    Q_INVOKABLE void openBreadcrumb(int index);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void clickRow(int row);
    // The keyboard's Up (-1) and Down (+1): the neighbouring row, else the first one.
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void openRow(int row);
    // Previews the row's file and selects it, so that the inspector describes the file on show.
    Q_INVOKABLE void previewRow(int row);
    Q_INVOKABLE void restoreRow(int row);

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};

    SnapshotBrowserInputs m_inputs;
    Actions m_actions;
    DirectoryNodeListModel *m_nodes;
};

} // namespace halvet
