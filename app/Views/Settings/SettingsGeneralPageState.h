#pragma once

#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace halvet {

// The rules of the settings window's general page: language and appearance pickers, launch at
// login with its approval hint, the tray icon switch, the automatic update row, both notification
// switches and the file-access status with its guide. Every change goes straight to an action;
// the page stores nothing of its own.
class SettingsGeneralPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window gives the general page its state.")

    Q_PROPERTY(QString systemGroupTitle READ systemGroupTitle NOTIFY changed)
    Q_PROPERTY(QString notificationsGroupTitle READ notificationsGroupTitle NOTIFY changed)

    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString languageCaption READ languageCaption NOTIFY changed)
    // One map per option: value (raw value), title.
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY changed)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString appearanceTitle READ appearanceTitle NOTIFY changed)
    Q_PROPERTY(QString appearanceCaption READ appearanceCaption NOTIFY changed)
    Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions NOTIFY changed)
    Q_PROPERTY(int appearanceIndex READ appearanceIndex NOTIFY changed)

    Q_PROPERTY(QString launchAtLoginTitle READ launchAtLoginTitle NOTIFY changed)
    Q_PROPERTY(QString launchAtLoginCaption READ launchAtLoginCaption NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(bool showsLaunchAtLoginError READ showsLaunchAtLoginError NOTIFY changed)
    Q_PROPERTY(QString launchAtLoginError READ launchAtLoginError NOTIFY changed)
    Q_PROPERTY(bool showsApprovalHint READ showsApprovalHint NOTIFY changed)
    Q_PROPERTY(QString approvalHint READ approvalHint NOTIFY changed)
    Q_PROPERTY(QString loginItemsButtonText READ loginItemsButtonText NOTIFY changed)

    Q_PROPERTY(QString hideTrayIconTitle READ hideTrayIconTitle NOTIFY changed)
    Q_PROPERTY(QString hideTrayIconCaption READ hideTrayIconCaption NOTIFY changed)
    Q_PROPERTY(bool hideTrayIcon READ hideTrayIcon NOTIFY changed)

    Q_PROPERTY(bool showsAutoUpdateRow READ showsAutoUpdateRow NOTIFY changed)
    Q_PROPERTY(QString autoUpdateTitle READ autoUpdateTitle NOTIFY changed)
    Q_PROPERTY(QString autoUpdateCaption READ autoUpdateCaption NOTIFY changed)
    Q_PROPERTY(bool autoUpdateSwitchEnabled READ autoUpdateSwitchEnabled NOTIFY changed)

    Q_PROPERTY(QString failureAlertsTitle READ failureAlertsTitle NOTIFY changed)
    Q_PROPERTY(QString failureAlertsCaption READ failureAlertsCaption NOTIFY changed)
    Q_PROPERTY(bool notifyOnFailure READ notifyOnFailure NOTIFY changed)
    Q_PROPERTY(QString completionTitle READ completionTitle NOTIFY changed)
    Q_PROPERTY(QString completionCaption READ completionCaption NOTIFY changed)
    Q_PROPERTY(bool notifyOnSuccess READ notifyOnSuccess NOTIFY changed)

    Q_PROPERTY(QString fileAccessTitle READ fileAccessTitle NOTIFY changed)
    Q_PROPERTY(QString fileAccessStatus READ fileAccessStatus NOTIFY changed)
    Q_PROPERTY(QColor fileAccessColor READ fileAccessColor NOTIFY changed)
    Q_PROPERTY(QString guideButtonText READ guideButtonText NOTIFY changed)

public:
    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        AppAppearance appearance = AppAppearance::system;
        bool launchAtLoginEnabled = false;
        // Why the last change of launch at login failed, empty when it did not.
        QString launchAtLoginError;
        // The autostart entry names a program that is gone.
        bool launchAtLoginStartsMissingProgram = false;
        bool loginItemRequiresApproval = false;
        bool showMenuBarIcon = true;
        bool hasSoftwareUpdater = false;
        // Whether the updater has an update controller to pass the automatic-check flag to.
        bool softwareUpdaterHasController = false;
        bool notifyOnFailure = false;
        bool notifyOnSuccess = false;
        bool hasFullDiskAccess = false;

        bool operator==(const Inputs &) const = default;
    };
    struct Actions
    {
        std::function<void(AppLanguage)> setAppLanguage;
        std::function<void(AppAppearance)> setAppAppearance;
        std::function<void(bool)> setLaunchAtLogin;
        std::function<void()> openLoginItemsSettings;
        std::function<void(bool)> setShowMenuBarIcon;
        std::function<void(bool)> updateNotifyFailure;
        std::function<void(bool)> updateNotifySuccess;
        std::function<void()> refreshSystemSnapshot;
        std::function<void()> openFileAccessGuide;
    };

    explicit SettingsGeneralPageState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString systemGroupTitle() const;
    QString notificationsGroupTitle() const;
    QString languageTitle() const;
    QString languageCaption() const;
    QVariantList languageOptions() const;
    int languageIndex() const;
    QString appearanceTitle() const;
    QString appearanceCaption() const;
    QVariantList appearanceOptions() const;
    int appearanceIndex() const;
    QString launchAtLoginTitle() const;
    QString launchAtLoginCaption() const;
    bool launchAtLogin() const { return m_inputs.launchAtLoginEnabled; }
    bool showsLaunchAtLoginError() const { return !launchAtLoginError().isEmpty(); }
    // Why the last change failed, else why launch at login is off although an entry is there.
    QString launchAtLoginError() const;
    bool showsApprovalHint() const { return m_inputs.loginItemRequiresApproval; }
    QString approvalHint() const;
    QString loginItemsButtonText() const;
    QString hideTrayIconTitle() const;
    QString hideTrayIconCaption() const;
    bool hideTrayIcon() const { return !m_inputs.showMenuBarIcon; }
    bool showsAutoUpdateRow() const { return m_inputs.hasSoftwareUpdater; }
    QString autoUpdateTitle() const;
    // What the switch does while a controller checks; without one (on Linux the package manager
    // updates the application) why the switch is disabled.
    QString autoUpdateCaption() const;
    // The switch changes something only where an update controller checks for updates.
    bool autoUpdateSwitchEnabled() const { return m_inputs.softwareUpdaterHasController; }
    // What the switch draws for the updater's stored choice: a switch that cannot act is drawn
    // off, the choice stays.
    Q_INVOKABLE bool autoUpdateShownOn(bool stored) const { return autoUpdateSwitchEnabled() && stored; }
    QString failureAlertsTitle() const;
    QString failureAlertsCaption() const;
    bool notifyOnFailure() const { return m_inputs.notifyOnFailure; }
    QString completionTitle() const;
    QString completionCaption() const;
    bool notifyOnSuccess() const { return m_inputs.notifyOnSuccess; }
    QString fileAccessTitle() const;
    QString fileAccessStatus() const;
    QColor fileAccessColor() const;
    QString guideButtonText() const;

    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void chooseAppearance(int index);
    Q_INVOKABLE void switchLaunchAtLogin(bool enabled);
    Q_INVOKABLE void openLoginItemsSettings();
    Q_INVOKABLE void switchHideTrayIcon(bool hidden);
    Q_INVOKABLE void switchNotifyOnFailure(bool enabled);
    Q_INVOKABLE void switchNotifyOnSuccess(bool enabled);
    // Refreshes the file-access reading, then opens the guide.
    Q_INVOKABLE void openGuide();

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};

    Inputs m_inputs;
    Actions m_actions;
};

} // namespace halvet
