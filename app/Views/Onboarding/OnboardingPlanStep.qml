import QtQuick
import QtQuick.Layouts
import Halvet

// Step 4: the first plan's sources, name, schedule and exclusions; Back and Finish.
ColumnLayout {
    id: root

    required property OnboardingWizardState wizardState
    readonly property OnboardingPlanStepState stepState: wizardState.plan
    readonly property var texts: wizardState.texts

    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        TextLabel {
            text: root.texts.step4Title
            color: Theme.primary
            font.pixelSize: Theme.headlineSize
            font.weight: Theme.headlineWeight
        }
        Item { Layout.fillWidth: true }
        SmallButton {
            objectName: "chooseSourcesButton"
            text: root.texts.chooseSources
            onClicked: root.stepState.chooseSources()
        }
    }

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            TextLabel {
                text: root.texts.planNameLabel
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
            }
            TechnicalTextField {
                objectName: "planNameField"
                text: root.stepState.planName
                placeholderText: root.texts.planNamePlaceholder
                font.family: Qt.application.font.family
                Layout.fillWidth: true
                onTextEdited: root.stepState.planName = text
            }
        }
        ColumnLayout {
            spacing: 4
            TextLabel {
                text: root.texts.scheduleLabel
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
            }
            DropDown {
                objectName: "schedulePicker"
                model: root.stepState.scheduleTitles
                currentIndex: root.stepState.scheduleIndex
                Layout.preferredWidth: Math.max(200, implicitWidth)
                onActivated: index => root.stepState.scheduleIndex = index
            }
        }
    }

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        Repeater {
            model: root.stepState.sourceRows

            Panel {
                id: sourceRow

                required property var modelData

                Layout.fillWidth: true
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                background: Rectangle { radius: 8; color: Theme.alpha(Theme.primary, 0.03) }

                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    SymbolImage {
                        symbol: sourceRow.modelData.symbol
                        tint: Theme.accent
                    }
                    // The path takes the room it needs first; where a link leads gets what is left.
                    TextLabel {
                        text: sourceRow.modelData.path
                        color: Theme.primary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: Theme.bodySize
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                    }
                    TextLabel {
                        objectName: "linkTarget:" + sourceRow.modelData.path
                        text: sourceRow.modelData.linkTarget
                        color: Theme.secondary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: Theme.calloutSize
                        elide: Text.ElideMiddle
                        Layout.preferredWidth: 0
                        Layout.fillWidth: true
                    }
                    TickBox {
                        objectName: "source:" + sourceRow.modelData.path
                        checked: sourceRow.modelData.checked
                        onToggled: root.stepState.setSourceChecked(sourceRow.modelData.path, checked)
                    }
                }
            }
        }
    }

    Panel {
        Layout.fillWidth: true
        padding: 12
        background: Rectangle { radius: 10; color: Theme.alpha(Theme.primary, 0.03) }

        RowLayout {
            anchors.fill: parent
            spacing: 16
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                TextLabel {
                    text: root.texts.devExcludes
                    color: Theme.primary
                    font.pixelSize: Theme.bodySize
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                ToggleSwitch {
                    objectName: "devExcludesSwitch"
                    checked: root.stepState.devExcludes
                    onToggled: root.stepState.devExcludes = checked
                }
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    RowLayout {
                        spacing: 6
                        TextLabel {
                            text: root.texts.cloudExcludes
                            color: Theme.primary
                            font.pixelSize: Theme.bodySize
                            elide: Text.ElideRight
                        }
                        HelpPopoverButton { topic: "cloud_placeholders" }
                    }
                    TextLabel {
                        objectName: "cloudExcludesCaption"
                        text: root.texts.cloudExcludesCaption
                        color: Theme.secondary
                        font.pixelSize: Theme.calloutSize
                        wrapMode: Text.Wrap
                        balanced: true
                        Layout.fillWidth: true
                    }
                }
                ToggleSwitch {
                    objectName: "cloudExcludesSwitch"
                    enabled: root.stepState.cloudExcludesSwitchEnabled
                    checked: root.stepState.cloudExcludesShownOn
                    onToggled: root.stepState.cloudExcludes = checked
                }
            }
        }
    }

}
