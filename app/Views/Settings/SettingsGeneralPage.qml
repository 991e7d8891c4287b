import QtQuick
import QtQuick.Layouts
import Halvet

// The general page: language, appearance, login start, tray icon, updates, notifications and
// file access. Every change goes straight to the page's state.
ColumnLayout {
    id: root

    required property SettingsGeneralPageState pageState
    property SoftwareUpdater updater: null

    spacing: 14

    SettingsGroup {
        title: root.pageState.systemGroupTitle

        SettingRow {
            title: root.pageState.languageTitle
            caption: root.pageState.languageCaption
            DropDown {
                objectName: "languagePicker"
                width: Math.max(155, implicitWidth)
                model: root.pageState.languageOptions
                textRole: "title"
                currentIndex: root.pageState.languageIndex
                onActivated: index => root.pageState.chooseLanguage(index)
            }
        }
        Divider {}
        SettingRow {
            title: root.pageState.appearanceTitle
            caption: root.pageState.appearanceCaption
            DropDown {
                objectName: "appearancePicker"
                width: Math.max(155, implicitWidth)
                model: root.pageState.appearanceOptions
                textRole: "title"
                currentIndex: root.pageState.appearanceIndex
                onActivated: index => root.pageState.chooseAppearance(index)
            }
        }
        Divider {}
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            SettingRow {
                verticalInset: 0
                title: root.pageState.launchAtLoginTitle
                caption: root.pageState.launchAtLoginCaption
                ToggleSwitch {
                    objectName: "launchAtLogin"
                    checked: root.pageState.launchAtLogin
                    // The switch shows the state read back, also when the change was refused
                    // and that state is the one it showed before.
                    onToggled: {
                        root.pageState.switchLaunchAtLogin(checked)
                        checked = Qt.binding(() => root.pageState.launchAtLogin)
                    }
                }
            }
            TextLabel {
                objectName: "launchAtLoginError"
                visible: root.pageState.showsLaunchAtLoginError
                text: root.pageState.launchAtLoginError
                color: Theme.red
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
            }
            RowLayout {
                visible: root.pageState.showsApprovalHint
                spacing: 8
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                TextLabel {
                    text: root.pageState.approvalHint
                    color: Theme.orange
                    font.pixelSize: Theme.captionSize
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                SmallButton {
                    text: root.pageState.loginItemsButtonText
                    onClicked: root.pageState.openLoginItemsSettings()
                }
            }
        }
        Divider {}
        SettingRow {
            title: root.pageState.hideTrayIconTitle
            caption: root.pageState.hideTrayIconCaption
            ToggleSwitch {
                objectName: "hideTrayIcon"
                checked: root.pageState.hideTrayIcon
                onToggled: root.pageState.switchHideTrayIcon(checked)
            }
        }
        Divider { visible: root.pageState.showsAutoUpdateRow && root.updater !== null }
        SettingRow {
            objectName: "autoUpdateRow"
            visible: root.pageState.showsAutoUpdateRow && root.updater !== null
            title: root.pageState.autoUpdateTitle
            caption: root.pageState.autoUpdateCaption
            ToggleSwitch {
                objectName: "autoUpdate"
                enabled: root.pageState.autoUpdateSwitchEnabled
                checked: root.pageState.autoUpdateShownOn(root.updater ? root.updater.automaticallyChecksForUpdates : false)
                onToggled: if (root.updater) root.updater.automaticallyChecksForUpdates = checked
            }
        }
    }

    SettingsGroup {
        title: root.pageState.notificationsGroupTitle

        SettingRow {
            title: root.pageState.failureAlertsTitle
            caption: root.pageState.failureAlertsCaption
            ToggleSwitch {
                objectName: "notifyFailure"
                checked: root.pageState.notifyOnFailure
                onToggled: root.pageState.switchNotifyOnFailure(checked)
            }
        }
        Divider {}
        SettingRow {
            title: root.pageState.completionTitle
            caption: root.pageState.completionCaption
            ToggleSwitch {
                objectName: "notifySuccess"
                checked: root.pageState.notifyOnSuccess
                onToggled: root.pageState.switchNotifyOnSuccess(checked)
            }
        }
        Divider {}
        SettingRow {
            title: root.pageState.fileAccessTitle
            caption: root.pageState.fileAccessStatus
            captionColor: root.pageState.fileAccessColor
            captionWeight: Font.Medium
            SmallButton {
                objectName: "guideButton"
                text: root.pageState.guideButtonText
                onClicked: root.pageState.openGuide()
            }
        }
    }
}
