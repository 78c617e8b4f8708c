import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The scam number check: whether a phone number has been reported for fraud.
CheckPage {
    id: screen
    kind: CheckScreenState.Number
    pageTitle: qsTr("Scam number check")
    intro: qsTr("Someone asks you to send money? Check their number first.")
    fieldLabel: qsTr("Phone number")
    hint: "07XX XXX XXX"
    fieldIcon: "phone"
    keyboard: Qt.ImhDialableCharactersOnly

    Connections {
        target: screen.logic
        function onReportCategoryRequested() {
            categoryDialog.createObject(screen).open();
        }
    }

    below: Button {
        id: reportButton
        objectName: "reportButton"
        Layout.alignment: Qt.AlignHCenter
        visible: screen.logic.reportOffered
        enabled: !screen.logic.checking
        flat: true
        font.capitalization: Font.MixedCase
        text: qsTr("Report this number")
        onClicked: screen.logic.reportFromView()
        contentItem: Row {
            spacing: 6
            Icon {
                name: "flag"
                size: 18
                color: Theme.error
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: reportButton.text
                color: Theme.error
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: reportButton.hovered ? Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.08) : "transparent"
            border.color: Theme.error
        }
    }

    Component {
        id: categoryDialog
        // Report answers with the chosen kind; any other way of closing answers nothing.
        Dialog {
            background: RaisedCard {}
            id: dialog
            objectName: "categoryDialog"
            property string chosen: ""
            property bool sent: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(420, parent ? parent.width - 40 : 420)
            modal: true
            focus: true
            title: qsTr("What happened?")
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            ColumnLayout {
                readonly property int arrowKeys: Qt.Vertical
                width: parent.width
                spacing: 0
                Repeater {
                    model: screen.logic.reportCategories
                    delegate: RadioButton {
                        required property var modelData
                        objectName: "category_" + modelData.value
                        Layout.fillWidth: true
                        text: modelData.label
                        checked: dialog.chosen === modelData.value
                        onClicked: dialog.chosen = modelData.value
                    }
                }
            }
            footer: DialogButtonBox {
                Button {
                    font.capitalization: Font.MixedCase
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "categoryReport"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Report")
                    flat: true
                    enabled: dialog.chosen !== ""
                    Material.foreground: Theme.error
                    onClicked: {
                        dialog.sent = true;
                        screen.logic.answerCategory(dialog.chosen);
                        dialog.close();
                    }
                }
            }
            onClosed: {
                if (!dialog.sent)
                    screen.logic.cancelCategory();
                dialog.destroy();
            }
        }
    }

    Icon {
        objectName: "verdictIcon"
        Layout.alignment: Qt.AlignHCenter
        name: screen.logic.safe ? "verified_user" : "report"
        size: 56
        color: screen.toneColor
    }
    Label {
        objectName: "number"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: screen.logic.number
        textFormat: Text.PlainText
        font.pixelSize: 24
        font.bold: true
        color: Theme.pc.text
        wrapMode: Text.WrapAnywhere
    }
    Label {
        objectName: "headline"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: screen.logic.headline
        font.pixelSize: 16
        font.bold: true
        color: screen.toneText
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "reportsLine"
        Layout.fillWidth: true
        visible: text !== ""
        horizontalAlignment: Text.AlignHCenter
        text: screen.logic.reportsLine
        textFormat: Text.PlainText
        color: Theme.pc.muted
        wrapMode: Text.Wrap
    }
}
