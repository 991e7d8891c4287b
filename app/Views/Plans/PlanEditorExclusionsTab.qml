import QtQuick
import QtQuick.Layouts
import Halvet

// The plan editor's exclusions: the rule card, the custom patterns and the live path tester.
ColumnLayout {
    id: root

    required property PlanEditorExclusionsTabState tabState

    spacing: 12

    Card {
        padding: 0
        borderOpacity: 0.08
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            PlanEditorSwitchRow {
                title: root.tabState.devCachesTitle
                subtitle: root.tabState.devCachesSubtitle
                ToggleSwitch { objectName: "devCaches"; checked: root.tabState.devCaches; onToggled: root.tabState.devCaches = checked }
            }
            Divider {}
            PlanEditorSwitchRow {
                objectName: "cloudFilesRow"
                title: root.tabState.cloudFilesTitle
                subtitle: root.tabState.cloudFilesSubtitle
                helpTopic: root.tabState.cloudFilesHelpTopic
                ToggleSwitch {
                    objectName: "cloudFiles"
                    enabled: root.tabState.cloudFilesSwitchEnabled
                    checked: root.tabState.cloudFilesShownOn
                    onToggled: root.tabState.cloudFiles = checked
                }
            }
            Divider {}
            PlanEditorSwitchRow {
                title: root.tabState.sizeLimitTitle
                subtitle: root.tabState.sizeLimitSubtitle
                DropDown {
                    objectName: "sizeLimit"
                    model: root.tabState.sizeLimitLabels
                    currentIndex: root.tabState.sizeLimitIndex
                    font.pixelSize: Theme.calloutSize
                    Layout.preferredWidth: Math.max(130, implicitWidth)
                    onActivated: (index) => root.tabState.sizeLimitIndex = index
                }
            }
        }
    }

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        TextLabel { text: root.tabState.customRulesTitle; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
        ScrollArea {
            Layout.fillWidth: true
            // Four whole lines; more scroll.
            Layout.preferredHeight: 4 * rulesMetrics.lineSpacing + rules.topPadding + rules.bottomPadding
            background: Rectangle {
                radius: 8
                color: Theme.textBackground
                border.width: 1
                border.color: Theme.alpha(Theme.primary, 0.12)
            }
            FontMetrics { id: rulesMetrics; font: rules.font }
            TextBox {
                id: rules
                objectName: "customGlobs"
                property bool takesReturn: true
                text: root.tabState.customGlobsText
                padding: 6
                background: null
                color: Theme.primary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.calloutSize
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                onTextChanged: root.tabState.customGlobsText = text

                // A red bar and tint on each line that holds a rule restic refuses.
                Repeater {
                    model: root.tabState.refusedRuleLineStarts
                    Rectangle {
                        objectName: "refusedRuleMark"
                        required property int modelData
                        // Laid out again with the text and the width.
                        readonly property rect line: {
                            rules.width
                            return modelData <= rules.length ? rules.positionToRectangle(modelData) : Qt.rect(0, 0, 0, 0)
                        }
                        x: 1
                        y: line.y
                        z: -1
                        width: rules.width - 2
                        height: line.height
                        color: Theme.alpha(Theme.red, 0.12)
                        Rectangle { width: 3; height: parent.height; color: Theme.red }
                    }
                }
            }
        }
        // The line keeps its place: the tester below stays where it is. While no rule is refused
        // it says quietly how the lines are used, so that its room is no hole.
        TextLabel {
            id: refusedLine
            objectName: "refusedRules"
            readonly property bool refused: root.tabState.refusedRulesText.length > 0
            text: refused ? root.tabState.refusedRulesText : root.tabState.rulesHint
            color: refused ? Theme.red : Theme.tertiary
            font.pixelSize: Theme.calloutSize
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.preferredHeight: lineProbe.implicitHeight
            // One line's height in the shown language.
            TextLabel { id: lineProbe; visible: false; text: Theme.lineSample; font: refusedLine.font }
            // A line longer than the box is wide shows whole in a tip under the pointer.
            HoverHandler { id: refusedHover }
            HoverTip { visible: refusedHover.hovered && refusedLine.truncated; text: refusedLine.text }
        }
    }

    Card {
        radius: 10
        padding: 12
        borderOpacity: 0.08
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 6
            RowLayout {
                TextLabel { text: root.tabState.testerTitle; color: Theme.secondary; font.pixelSize: Theme.calloutSize }
                Item { Layout.fillWidth: true }
                TextLabel {
                    objectName: "verdict"
                    text: root.tabState.verdictText
                    color: root.tabState.verdictColor
                    font.pixelSize: Theme.calloutSize
                    font.weight: Theme.semiboldWeight
                }
            }
            TechnicalTextField {
                objectName: "liveTestPath"
                property bool takesReturn: true
                text: root.tabState.liveTestPath
                placeholderText: root.tabState.testerPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.tabState.liveTestPath = text
            }
        }
    }
}
