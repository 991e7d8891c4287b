#pragma once

#include "Components/DiagnosticLogsSheetState.h"
#include "Components/FullDiskAccessGuideViewState.h"
#include "SidebarState.h"
#include "SnapshotBrowserScreenState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class BackupWorkbenchViewModel;

// The rules of the main window's root: which surface fills the window (the workspace with sidebar
// and detail pane, the restore browser or the first-run wizard), what the detail pane shows (the
// selected plan, else the selected location, else the welcome pane), and the sheet router that
// turns the view model's `activeSheet` into the one sheet over the window.
class ContentViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives its root its state.")

    Q_PROPERTY(SidebarState *sidebar READ sidebar CONSTANT)
    // The restore surface's states.
    Q_PROPERTY(SnapshotBrowserScreenState *browser READ browser CONSTANT)
    // "main", "restore" or "onboarding".
    Q_PROPERTY(QString surface READ surface NOTIFY changed)
    // "plan", "location" or "welcome".
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY changed)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY changed)

    Q_PROPERTY(QString welcomeTitle READ welcomeTitle NOTIFY changed)
    Q_PROPERTY(QString welcomeDescription READ welcomeDescription NOTIFY changed)
    Q_PROPERTY(QString openWizardText READ openWizardText NOTIFY changed)
    Q_PROPERTY(QString addLocationText READ addLocationText NOTIFY changed)

    // The sheet shown: "", "addLocation", "editLocation", "planEditor", "fdaGuide" or
    // "diagnosticLogs". A new identity replaces the sheet in view.
    Q_PROPERTY(QString sheetKind READ sheetKind NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetIdentity READ sheetIdentity NOTIFY sheetChanged)
    // The state of the sheet in view, fresh for every presentation.
    Q_PROPERTY(FullDiskAccessGuideViewState *fdaGuide READ fdaGuide NOTIFY sheetChanged)
    Q_PROPERTY(DiagnosticLogsSheetState *diagnosticLogs READ diagnosticLogs NOTIFY sheetChanged)

public:
    explicit ContentViewState(BackupWorkbenchViewModel *viewModel, QObject *parent = nullptr);
    ~ContentViewState() override;

    SidebarState *sidebar() const { return m_sidebar; }
    SnapshotBrowserScreenState *browser() const { return m_browser; }
    QString surface() const;
    QString detailKind() const;
    QString detailTitle() const;
    QString welcomeTitle() const;
    QString welcomeDescription() const;
    QString openWizardText() const;
    QString addLocationText() const;

    QString sheetKind() const { return m_sheetKind; }
    QString sheetIdentity() const { return m_sheetIdentity; }
    FullDiskAccessGuideViewState *fdaGuide() const { return m_fdaGuide; }
    DiagnosticLogsSheetState *diagnosticLogs() const { return m_diagnosticLogs; }

    Q_INVOKABLE void openSetupWizard();
    Q_INVOKABLE void addLocation();
    // The sheet's own dismiss action.
    Q_INVOKABLE void closeSheet();

signals:
    void changed();
    void sheetChanged();

private:
    void refresh();
    void routeSheet();
    void updateSheetInputs();
    QString text(const char *zh, const char *en) const;

    BackupWorkbenchViewModel *m_viewModel;
    SidebarState *m_sidebar;
    SnapshotBrowserScreenState *m_browser;
    QString m_sheetKind;
    QString m_sheetIdentity;
    QPointer<FullDiskAccessGuideViewState> m_fdaGuide;
    QPointer<DiagnosticLogsSheetState> m_diagnosticLogs;
};

} // namespace halvet
