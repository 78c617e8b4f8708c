import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The e-mail confirmation sheet; made fresh at each opening and destroyed on close.
Drawer {
    id: sheet
    objectName: "verifySheet"
    property AppState app
    edge: Qt.BottomEdge
    width: parent ? parent.width : 400
    height: content.implicitHeight + 48
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    parent: Overlay.overlay
    background: Rectangle { color: Theme.pc.card; radius: 16 }
    onClosed: sheet.destroy()
    onOpened: code.forceActiveFocus()
    onAboutToShow: Theme.nameSheet(sheet, qsTr("Confirm your email")) // what a reader says of it

    VerifyEmailState {
        id: form
        app: sheet.app
        onToast: (text, error) => Theme.toast(text, error)
        onStaleToast: Theme.dismissToast()
        onCloseRequested: sheet.close()
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: Math.min(sheet.width - 48, 560)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        Label {
            text: qsTr("Confirm your email")
            font.pixelSize: 20
            font.bold: true
            color: Theme.pc.text
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("We sent a 6-digit code to") + " " + (sheet.app ? sheet.app.account.user.email : "")
            color: Theme.pc.muted
            wrapMode: Text.Wrap
        }
        OneLineField {
            id: code
            objectName: "verifyCode"
            Accessible.name: qsTr("Code")
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24
            font.letterSpacing: 8
            inputMethodHints: Qt.ImhDigitsOnly
            text: form.code
            keep: typed => Typing.digitsOnly(typed, 6)
            onEdited: typed => form.code = typed
            onAccepted: if (!form.busy) form.confirmFromView()
            background: Rectangle { implicitHeight: 60; radius: 12; color: Theme.pc.field }
        }
        FilledButton {
            Layout.fillWidth: true
            enabled: !form.busy
            text: qsTr("Confirm")
            onClicked: form.confirmFromView()
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: qsTr("Send a new code")
                Material.foreground: Theme.brand
                onClicked: form.sendNewCodeFromView()
            }
            Item { Layout.fillWidth: true }
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: qsTr("Later")
                Material.foreground: Theme.brand
                onClicked: sheet.close()
            }
        }
    }
}
