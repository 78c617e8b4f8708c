import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The parent's PIN. Made fresh for each question and destroyed on close; OK answers with
// the typed PIN, every other way of closing answers nothing, so no action stays waiting.
Dialog {
    background: RaisedCard {}
    id: dialog
    objectName: "parentalPinDialog"
    required property ParentalGuard guard
    property string error: ""
    // Said as it appears; the field keeps it as its description for when the reader returns.
    onErrorChanged: if (error !== "") Theme.announce(error)
    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, parent ? parent.width - 40 : 380)
    modal: true
    focus: true
    Material.background: Theme.pc.card
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    title: qsTr("Parental PIN")
    onOpened: pin.forceActiveFocus()
    onClosed: {
        if (!dialog.answered)
            dialog.guard.cancelPin();
        dialog.destroy();
    }

    Connections {
        target: dialog.guard
        function onPinSettled() { dialog.close(); }
    }

    function accept_() {
        dialog.answered = true;
        dialog.guard.answerPin(pin.text);
        dialog.close();
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "family_restroom"
            size: 40
            color: Theme.brand
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("This device is managed by a parent. Enter the parental PIN.")
        }
        TextField {
            id: pin
            objectName: "pinField"
            property bool secret: true // readers get its name and state, never the PIN
            Accessible.name: qsTr("Parental PIN")
            Accessible.description: dialog.error // a wrong PIN is heard with the field
            placeholderText: qsTr("Parental PIN")
            placeholderTextColor: "transparent"
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 22
            font.letterSpacing: 8
            echoMode: TextInput.Password
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            onAccepted: dialog.accept_()
        }
        Label {
            objectName: "pinError"
            Layout.fillWidth: true
            visible: dialog.error !== ""
            text: dialog.error
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonBox {
        Button {
            font.capitalization: Font.MixedCase
            objectName: "pinCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "pinOk"
            text: "OK"
            flat: true
            onClicked: dialog.accept_()
        }
    }
}
