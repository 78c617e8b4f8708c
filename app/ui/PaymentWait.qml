import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The wait for a payment: polls until it settles or the user closes it (its button or
// Escape); tapping outside does not close it. `finished` carries the settled payment, or nothing.
Dialog {
    id: dialog
    objectName: "paymentWait"
    property AppState app
    property string reference
    property var first: ({})
    property alias waitState: wait
    property var outcome: null
    signal finished(var payment)

    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(400, parent ? parent.width - 40 : 400)
    Material.background: Theme.pc.card
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    PaymentWaitState {
        id: wait
        app: dialog.app
        reference: dialog.reference
        payment: dialog.first || ({})
        onSettled: payment => {
            dialog.outcome = payment;
            dialog.close();
        }
    }
    onOpened: wait.start()
    onClosed: {
        wait.stop();
        dialog.finished(dialog.outcome || {});
        dialog.destroy();
    }

    header: ColumnLayout {
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            name: "phone_iphone"
            size: 48
            color: Theme.accent
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Check your phone")
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Theme.pc.text
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        Label {
            objectName: "waitMessage"
            Layout.fillWidth: true
            text: wait.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.pc.text
        }
        ProgressBar {
            Layout.fillWidth: true
            indeterminate: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Waiting for the payment…")
            font.pixelSize: 12
            color: Theme.pc.muted
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "closeWait"
            flat: true
            font.capitalization: Font.MixedCase
            text: qsTr("Close (it still counts when you pay)")
            Material.foreground: Theme.brand
            onClicked: dialog.close()
        }
    }
}
