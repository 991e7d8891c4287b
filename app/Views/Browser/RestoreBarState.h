#pragma once

#include "SnapshotBrowserInputs.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the foot of the browser's folder pane: the batch ticks' help text, the progress
// bar of a running restore, the restored-location bar and the action bar with the conflict
// policy and the two restore buttons.
class RestoreBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The snapshot browser gives its restore bar its state.")

    Q_PROPERTY(QString checkboxHelp READ checkboxHelp NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
    Q_PROPERTY(bool showsRestoredLocation READ showsRestoredLocation NOTIFY changed)
    Q_PROPERTY(QString restoredLocationText READ restoredLocationText NOTIFY changed)
    Q_PROPERTY(QString revealText READ revealText NOTIFY changed)
    Q_PROPERTY(QString policyLabel READ policyLabel NOTIFY changed)
    Q_PROPERTY(QStringList policyNames READ policyNames NOTIFY changed)
    Q_PROPERTY(int policyIndex READ policyIndex NOTIFY changed)
    Q_PROPERTY(bool showsRestoreSelected READ showsRestoreSelected NOTIFY changed)
    Q_PROPERTY(QString restoreSelectedText READ restoreSelectedText NOTIFY changed)
    // Beside Restore Selected: how many of its ticks lie outside the rows shown (another folder,
    // a search hit not in the folder); empty while all of them are in view.
    Q_PROPERTY(QString elsewhereText READ elsewhereText NOTIFY changed)
    Q_PROPERTY(QString restoreEntireText READ restoreEntireText NOTIFY changed)
    Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY changed)

public:
    struct Actions
    {
        std::function<void()> cancelRestore;
        std::function<void(const QUrl &)> reveal;
        std::function<void(RestoreOverwriteBehavior)> setConflictPolicy;
        std::function<void()> restoreSelected;
        std::function<void()> restoreEntireSnapshot;
    };

    explicit RestoreBarState(QObject *parent = nullptr);

    void setInputs(SnapshotBrowserInputs inputs);
    const SnapshotBrowserInputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString checkboxHelp() const;
    bool showsProgress() const { return m_inputs.isRestoring; }
    // The fraction clamped to 0…1, as the text's percentage is.
    double progressValue() const;
    QString progressText() const;
    QString cancelText() const;
    bool showsRestoredLocation() const { return m_inputs.lastRestoredFileURL.has_value(); }
    QString restoredLocationText() const;
    QString revealText() const;
    QString policyLabel() const;
    QStringList policyNames() const;
    int policyIndex() const;
    bool showsRestoreSelected() const { return !m_inputs.checkedNodePaths.isEmpty(); }
    QString restoreSelectedText() const;
    QString elsewhereText() const;
    QString restoreEntireText() const;
    bool restoreEnabled() const { return !m_inputs.isRestoring; }

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void choosePolicy(int index);
    Q_INVOKABLE void restoreSelected();
    Q_INVOKABLE void restoreEntireSnapshot();

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};

    SnapshotBrowserInputs m_inputs;
    // Ticked paths that are not among the rows shown.
    qsizetype m_elsewhereCount = 0;
    Actions m_actions;
};

} // namespace halvet
