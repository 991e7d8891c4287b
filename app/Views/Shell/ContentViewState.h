#pragma once

#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Locations/AddRepositorySheetState.h"
#include "Views/Locations/EditLocationSheetState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Onboarding/OnboardingWizardState.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "SidebarState.h"
#include "Localization/LocalizedText.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"
#include "Views/Components/ScreenParts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace halvet {

// The rules of the main window's root: which surface fills the window (the workspace with sidebar
// and detail pane, the restore browser or the first-run wizard), what the detail pane shows (the
// selected plan, else the selected location, else the welcome pane), and the sheet router that
// turns the navigation's `activeSheet` into the one sheet over the window. It gives each state it
// makes the parts that state shows.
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
    // "plan", "location" or "welcome"; "" while the page is held.
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY changed)
    // Whether the launch holds the surface's page (the workspace's detail page, the wizard's
    // current step) for the frame after the first.
    Q_PROPERTY(bool holdsDetailPage READ holdsDetailPage NOTIFY changed)

    Q_PROPERTY(QString welcomeTitle READ welcomeTitle NOTIFY changed)
    Q_PROPERTY(QString welcomeDescription READ welcomeDescription NOTIFY changed)
    // Whether the welcome pane offers the wizard and a new location: not while the workspace file
    // cannot be read (the welcome pane then says why, and what to do).
    Q_PROPERTY(bool offersSetup READ offersSetup NOTIFY changed)
    Q_PROPERTY(QString openWizardText READ openWizardText NOTIFY changed)
    Q_PROPERTY(QString addLocationText READ addLocationText NOTIFY changed)

    // The sheet shown: "", "addLocation", "editLocation", "planEditor", "fdaGuide" or
    // "diagnosticLogs". A new identity replaces the sheet in view.
    Q_PROPERTY(QString sheetKind READ sheetKind NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetIdentity READ sheetIdentity NOTIFY sheetChanged)
    // The state of the sheet in view, fresh for every presentation.
    Q_PROPERTY(FullDiskAccessGuideViewState *fdaGuide READ fdaGuide NOTIFY sheetChanged)
    Q_PROPERTY(DiagnosticLogsSheetState *diagnosticLogs READ diagnosticLogs NOTIFY sheetChanged)
    Q_PROPERTY(PlanEditorSheetState *planEditor READ planEditor NOTIFY sheetChanged)
    // The page of the selected plan, made afresh when another plan is selected.
    Q_PROPERTY(PlanDetailViewState *planPage READ planPage NOTIFY planPageChanged)
    Q_PROPERTY(AddRepositorySheetState *addLocationSheet READ addLocationSheet NOTIFY sheetChanged)
    Q_PROPERTY(EditLocationSheetState *editLocationSheet READ editLocationSheet NOTIFY sheetChanged)
    // The page of the selected location; while none is, the last one's (null before the first).
    Q_PROPERTY(LocationDetailViewState *locationPage READ locationPage NOTIFY locationPageChanged)
    // The first-run wizard's state, fresh for every appearance of the wizard.
    Q_PROPERTY(OnboardingWizardState *onboarding READ onboarding NOTIFY onboardingChanged)

public:
    explicit ContentViewState(ScreenParts parts, QObject *parent = nullptr);
    ~ContentViewState() override;

    SidebarState *sidebar() const { return m_sidebar; }
    SnapshotBrowserScreenState *browser() const { return m_browser; }
    QString surface() const;
    QString detailKind() const;
    QString welcomeTitle() const;
    QString welcomeDescription() const;
    bool offersSetup() const;
    QString openWizardText() const;
    QString addLocationText() const;

    QString sheetKind() const { return m_sheetKind; }
    QString sheetIdentity() const { return m_sheetIdentity; }
    FullDiskAccessGuideViewState *fdaGuide() const { return m_fdaGuide; }
    DiagnosticLogsSheetState *diagnosticLogs() const { return m_diagnosticLogs; }
    PlanEditorSheetState *planEditor() const { return m_planEditor; }
    PlanDetailViewState *planPage() const { return m_planPage; }
    AddRepositorySheetState *addLocationSheet() const { return m_addLocationSheet; }
    EditLocationSheetState *editLocationSheet() const { return m_editLocationSheet; }
    LocationDetailViewState *locationPage() const { return m_locationPage; }
    OnboardingWizardState *onboarding() const { return m_onboarding; }

    // The launch's main window draws its first frame with the sidebar's rows, or the wizard's
    // header, steps and buttons, and makes the page after it: the workspace's detail page and the
    // wizard's step are the costliest parts to make, and the first frame waits for nothing it does
    // not need. Held, the detail pane and the wizard's step show nothing.
    void holdDetailPage(bool held);
    bool holdsDetailPage() const { return m_detailPageHeld; }

    Q_INVOKABLE void openSetupWizard();
    Q_INVOKABLE void addLocation();
    // The sheet's own dismiss action.
    Q_INVOKABLE void closeSheet();
    // Escape: what the sheet in view does on its Cancel.
    Q_INVOKABLE void dismissSheet();

signals:
    void changed();
    void sheetChanged();
    void planPageChanged();
    void locationPageChanged();
    void onboardingChanged();

private:
    void refresh();
    void routeSheet();
    void updateSheetInputs();
    void routePlanPage();
    void routeLocationPage();
    void updateOnboarding();
    LocalizedText text{[this] { return language(); }};
    AppLanguage language() const;

    ScreenParts m_parts;
    SidebarState *m_sidebar;
    SnapshotBrowserScreenState *m_browser;
    QString m_sheetKind;
    QString m_sheetIdentity;
    QPointer<FullDiskAccessGuideViewState> m_fdaGuide;
    QPointer<DiagnosticLogsSheetState> m_diagnosticLogs;
    QPointer<PlanEditorSheetState> m_planEditor;
    QPointer<PlanDetailViewState> m_planPage;
    QUuid m_planPageID;
    QPointer<AddRepositorySheetState> m_addLocationSheet;
    QPointer<EditLocationSheetState> m_editLocationSheet;
    QPointer<LocationDetailViewState> m_locationPage;
    QUuid m_locationPageID;
    bool m_detailPageHeld = false;
    QPointer<OnboardingWizardState> m_onboarding;
    bool m_onboardingShown = false;
};

} // namespace halvet
