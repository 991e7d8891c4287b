#pragma once

#include "SnapshotBrowserInputs.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the snapshot browser screen: the toolbar with its location picker, the error
// banner, which of the six contents fills the screen (with the texts and buttons of each) and
// the Space key. It reads the screen's inputs and calls the view model (Actions); its only state
// of its own is whether the search field has the keyboard focus.
class SnapshotBrowserViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives the snapshot browser its state.")

    Q_PROPERTY(QString backText READ backText NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY changed)
    // One map per location: id, name.
    Q_PROPERTY(QVariantList pickerEntries READ pickerEntries NOTIFY changed)
    Q_PROPERTY(int pickerIndex READ pickerIndex NOTIFY changed)
    Q_PROPERTY(bool showsErrorBanner READ showsErrorBanner NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString dismissText READ dismissText NOTIFY changed)
    // "unmounted", "credentialsIncomplete", "loading", "connectionError", "noSnapshots" or "panes".
    Q_PROPERTY(QString content READ contentName NOTIFY changed)
    Q_PROPERTY(QString stateTitle READ stateTitle NOTIFY changed)
    Q_PROPERTY(QString stateSymbol READ stateSymbol NOTIFY changed)
    Q_PROPERTY(QString stateDescription READ stateDescription NOTIFY changed)
    Q_PROPERTY(QString primaryButtonText READ primaryButtonText NOTIFY changed)
    Q_PROPERTY(QString secondaryButtonText READ secondaryButtonText NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(bool searchFieldFocused READ isSearchFieldFocused WRITE setSearchFieldFocused NOTIFY
                   searchFieldFocusedChanged)

public:
    enum class Content {
        unmounted,
        credentialsIncomplete,
        loading,
        connectionError,
        noSnapshots,
        panes,
    };

    struct Actions
    {
        std::function<void()> cleanupTransientPreviews;
        std::function<void()> showMainSurface;
        std::function<void(const QUuid &)> openRestoreBrowser;
        std::function<void()> refreshSystemSnapshot;
        // Lists the snapshots of the location, or of the browsed one when none is given.
        std::function<void(std::optional<QUuid>)> refreshSnapshots;
        // Selects the location in the sidebar (back on the workspace) and opens its edit sheet.
        std::function<void(const QUuid &)> editLocation;
        std::function<void()> dismissError;
        // Previews the node from the browsed snapshot.
        std::function<void(const ResticNode &)> previewNode;
        // Moves the folder list's selection by rows.
        std::function<void(int step)> moveSelection;
    };

    // The first test that holds: a drive not connected, secrets incomplete, a listing running
    // with nothing listed yet, a connection error with nothing listed, nothing listed, the panes.
    static Content contentOf(const SnapshotBrowserInputs &inputs);
    static QString contentName(Content content);

    explicit SnapshotBrowserViewState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    Content content() const { return contentOf(m_inputs); }
    QString contentName() const { return contentName(content()); }

    QString backText() const;
    QString titleText() const;
    bool showsPicker() const { return !m_inputs.repositories.isEmpty(); }
    QVariantList pickerEntries() const;
    int pickerIndex() const;
    bool showsErrorBanner() const { return m_inputs.activeErrorMessage.has_value(); }
    QString errorMessage() const { return m_inputs.activeErrorMessage.value_or(QString()); }
    QString dismissText() const;
    QString stateTitle() const;
    QString stateSymbol() const;
    QString stateDescription() const;
    QString primaryButtonText() const;
    QString secondaryButtonText() const;
    QString loadingText() const;

    bool isSearchFieldFocused() const { return m_searchFieldFocused; }
    void setSearchFieldFocused(bool focused);

    Q_INVOKABLE void back();
    Q_INVOKABLE void chooseLocation(int index);
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void triggerPrimary();
    Q_INVOKABLE void triggerSecondary();
    // Whether the press was taken: the panes on show, a file (not a link or a folder) selected in
    // the list shown and the search field without focus.
    Q_INVOKABLE bool handleSpaceKey();
    // Up (-1) and Down (+1) move the folder list's selection while the panes are shown and the
    // search field has no focus; whether the press was taken.
    Q_INVOKABLE bool handleArrowKey(int step);

signals:
    void changed();
    void searchFieldFocusedChanged();

private:
    LocalizedText text{[this] { return m_inputs.language; }};
    QString locationName() const;

    SnapshotBrowserInputs m_inputs;
    Actions m_actions;
    bool m_searchFieldFocused = false;
};

} // namespace halvet
