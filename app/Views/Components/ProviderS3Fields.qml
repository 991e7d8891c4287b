import QtQuick
import QtQuick.Layouts
import Halvet

// The S3-compatible providers: account or region or endpoint (by kind of provider), bucket and
// prefix, the address preview, the key pair and, for self-hosted services, the path style.
ColumnLayout {
    id: root

    required property ProviderFormFieldsViewState formState
    readonly property var texts: formState.texts
    readonly property string kind: formState.s3Kind

    spacing: 10

    // R2: the account, the fixed region and the endpoint that follows the account.
    RowLayout {
        visible: root.kind === "r2"
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.accountLabel
            Layout.fillWidth: true
            TechnicalTextField {
                objectName: "accountField"
                text: root.formState.r2AccountID
                placeholderText: root.texts.accountPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.editR2AccountID(text)
            }
        }
        FieldRow {
            label: root.texts.r2RegionLabel
            Layout.preferredWidth: 96
            Layout.fillWidth: false
            ReadOnlyFieldBox {
                value: root.texts.r2Region
                placeholder: root.texts.r2Region
                Layout.fillWidth: true
            }
        }
    }
    FieldRow {
        visible: root.kind === "r2"
        label: root.texts.r2EndpointLabel
        Layout.fillWidth: true
        ReadOnlyFieldBox {
            value: root.formState.endpoint
            placeholder: root.texts.endpointPlaceholder
            Layout.fillWidth: true
        }
    }

    // Region-driven providers: the region with its menu, and the endpoint that follows it.
    RowLayout {
        id: regionRow
        visible: root.kind === "regionDriven"
        spacing: 10
        Layout.fillWidth: true

        // The region gives way (down to a width that still shows the longest region name) so
        // that the endpoint is shown whole.
        FieldRow {
            label: root.texts.regionLabel
            Layout.preferredWidth: 260
            Layout.minimumWidth: 200
            Layout.maximumWidth: 260
            Layout.fillWidth: true
            RegionPicker {
                formState: root.formState
                Layout.fillWidth: true
            }
        }
        FieldRow {
            label: root.texts.derivedEndpointLabel
            Layout.fillWidth: true
            Layout.minimumWidth: Math.max(120, Math.min(derivedEndpoint.wholeWidth, regionRow.width - 200 - regionRow.spacing))
            Layout.preferredWidth: derivedEndpoint.wholeWidth
            ReadOnlyFieldBox {
                id: derivedEndpoint
                objectName: "derivedEndpoint"
                value: root.formState.endpoint
                placeholder: root.texts.endpointPlaceholder
                Layout.fillWidth: true
            }
        }
    }

    // Self-hosted services: endpoint and optional region as typed.
    RowLayout {
        visible: root.kind === "selfHosted"
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.endpointLabel
            Layout.fillWidth: true
            TechnicalTextField {
                objectName: "endpointField"
                // Return completes what was typed here; it does not save the sheet.
                property bool takesReturn: true
                text: root.formState.endpoint
                placeholderText: root.texts.endpointPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.editEndpoint(text)
                onAccepted: root.formState.submitEndpoint()
                onActiveFocusChanged: root.formState.fieldFocusChanged("endpoint", activeFocus)
            }
        }
        FieldRow {
            label: root.texts.optionalRegionLabel
            Layout.preferredWidth: 130
            Layout.fillWidth: false
            TechnicalTextField {
                text: root.formState.region
                placeholderText: root.texts.regionPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.region = text
            }
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.bucketLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            TechnicalTextField {
                objectName: "bucketField"
                // Return completes what was typed here; it does not save the sheet.
                property bool takesReturn: true
                text: root.formState.bucket
                placeholderText: root.texts.bucketPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.editBucket(text)
                onAccepted: root.formState.submitBucket()
                onActiveFocusChanged: root.formState.fieldFocusChanged("bucket", activeFocus)
            }
        }
        FieldRow {
            label: root.texts.prefixLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            TechnicalTextField {
                text: root.formState.prefix
                placeholderText: root.texts.prefixPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.prefix = text
            }
        }
    }

    // The address line, close under the bucket's row as the SFTP form's, says while there is no
    // address which fields it needs: the key fields below stay where they are as the endpoint and
    // the bucket are typed, and its room is never empty.
    AddressPreview {
        address: root.formState.targetURIPreview
        placeholder: root.formState.addressPlaceholder
        // One of the two always has words; its room stays whatever the form holds.
        visible: true
        Layout.fillWidth: true
        Layout.topMargin: -6
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.accessKeyLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            TechnicalTextField {
                objectName: "accessKeyField"
                text: root.formState.accessKeyID
                placeholderText: root.texts.accessKeyPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.accessKeyID = text
            }
        }
        FieldRow {
            label: root.texts.secretKeyLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            SecureField {
                objectName: "secretKeyField"
                text: root.formState.secretAccessKey
                placeholderText: root.texts.secretKeyPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.secretAccessKey = text
            }
        }
    }

    RowLayout {
        visible: root.kind === "selfHosted"
        spacing: 8
        Layout.fillWidth: true

        TextLabel {
            text: root.texts.pathStyle
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ToggleSwitch {
            objectName: "pathStyleSwitch"
            checked: root.formState.pathStyle
            onToggled: root.formState.pathStyle = checked
        }
    }
}
