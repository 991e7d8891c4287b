import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The content of the settings window: the page sidebar with the scheduler card, and the selected
// page under its title. The licence and audit sheets open over it.
Item {
    id: root

    required property SettingsWindowState windowState
    required property SettingsGeneralPageState generalState
    required property SettingsCachePageState cacheState
    required property SettingsAboutPageState aboutState
    required property SettingsTextSheetState textSheetState
    property SoftwareUpdater updater: null

    implicitWidth: 780
    implicitHeight: 590

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            color: Theme.alpha(Theme.windowBackground, 0.75)
            Layout.preferredWidth: 214
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ColumnLayout {
                    spacing: 4
                    Layout.margins: 12
                    Layout.fillWidth: true
                    Repeater {
                        model: root.windowState.pages
                        ColumnLayout {
                            id: page
                            required property var modelData
                            spacing: 0
                            Layout.fillWidth: true
                            Divider {
                                visible: page.modelData.dividerBefore
                                Layout.topMargin: 8
                                Layout.bottomMargin: 8
                            }
                            BareButton {
                                objectName: "page-" + page.modelData.id
                                Layout.fillWidth: true
                                leftPadding: 12
                                rightPadding: 12
                                topPadding: 8
                                bottomPadding: 8
                                onClicked: root.windowState.selectPage(page.modelData.id)
                                background: Rectangle {
                                    radius: 8
                                    color: page.modelData.background
                                }
                                contentItem: RowLayout {
                                    spacing: 10
                                    SymbolImage {
                                        symbol: page.modelData.symbol
                                        tint: page.modelData.foreground
                                        size: 15
                                        Layout.preferredWidth: 16
                                    }
                                    TextLabel {
                                        text: page.modelData.title
                                        color: page.modelData.foreground
                                        font.pixelSize: Theme.bodySize
                                        font.weight: Font.Medium
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                        }
                    }
                }
                Item { Layout.fillHeight: true }
                Rectangle {
                    objectName: "pauseCard"
                    Layout.fillWidth: true
                    Layout.margins: 12
                    implicitHeight: card.implicitHeight + 16
                    radius: 10
                    color: Theme.controlBackground
                    border.width: 1
                    border.color: Theme.alpha(Theme.primary, 0.08)
                    RowLayout {
                        id: card
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        Rectangle {
                            width: 8
                            height: 8
                            radius: 4
                            color: root.windowState.pauseDotColor
                        }
                        TextLabel {
                            objectName: "pauseText"
                            text: root.windowState.pauseText
                            color: Theme.primary
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        PushButton {
                            objectName: "pauseButton"
                            padding: 5
                            implicitWidth: Theme.subheadlineSize + 2 * padding + 8
                            icon.source: Theme.symbolSource(root.windowState.pauseSymbol, Theme.primary)
                            icon.width: Theme.subheadlineSize
                            icon.height: Theme.subheadlineSize
                            HoverTip { text: root.windowState.pauseToolTip; visible: parent.hovered }
                            onClicked: root.windowState.togglePause()
                        }
                    }
                }
            }
        }

        Rectangle {
            color: Theme.separator
            Layout.preferredWidth: 1
            Layout.fillHeight: true
        }

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            TextLabel {
                objectName: "pageTitle"
                text: root.windowState.pageTitle
                color: Theme.primary
                font.pixelSize: Theme.headlineSize
                font.weight: Theme.headlineWeight
                leftPadding: 20
                rightPadding: 20
                topPadding: 12
                bottomPadding: 12
                Layout.fillWidth: true
            }
            Divider {}
            ScrollArea {
                id: scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth
                T.ScrollBar.horizontal.policy: T.ScrollBar.AlwaysOff

                ColumnLayout {
                    width: scroller.availableWidth - 36
                    x: 18
                    y: 14
                    spacing: 14
                    // Only the selected page exists: a hidden page's layout would not follow
                    // the texts that change while it is hidden.
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: root.windowState.selectedPage === "cache" ? cachePage
                                       : root.windowState.selectedPage === "about" ? aboutPage
                                       : generalPage
                    }
                    Item { implicitHeight: 14 }
                }
            }
        }
    }

    Component {
        id: generalPage
        SettingsGeneralPage {
            pageState: root.generalState
            updater: root.updater
        }
    }
    Component {
        id: cachePage
        SettingsCachePage { pageState: root.cacheState }
    }
    Component {
        id: aboutPage
        SettingsAboutPage {
            pageState: root.aboutState
            updater: root.updater
        }
    }

    SettingsTextSheet {
        objectName: "textSheet"
        sheetState: root.textSheetState
        width: root.windowState.activeSheet === "configAudit" ? 600 : 620
        height: root.windowState.activeSheet === "configAudit" ? 420 : 470
        visible: root.windowState.activeSheet === "openSourceLicense" || root.windowState.activeSheet === "configAudit"
    }
}
