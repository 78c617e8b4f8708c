import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The wait for a payment: polls until it settles or the user closes it (its button or
// Escape); tapping outside does not close it. `finished` carries the settled payment, or null.
Dialog {
    background: RaisedCard {}
    id: dialog
    objectName: "paymentWait"
    property AppState app
    property string reference
    property var first // a paymentInfo
    // The method paid with, for a payment map that does not name it.
    property string method: ""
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
        method: dialog.method
        payment: dialog.first
        onSettled: payment => {
            dialog.outcome = payment;
            dialog.close();
        }
    }
    onOpened: wait.start()
    onClosed: {
        wait.stop();
        dialog.finished(dialog.outcome);
        dialog.destroy();
    }

    title: wait.title // what a reader says of the dialog; the header below draws it
    header: ColumnLayout {
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            objectName: "waitIcon"
            name: wait.icon
            size: 48
            color: Theme.accent
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            objectName: "waitTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: wait.title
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
        // A bank transfer is made already: what to quote if the user asks us about it.
        Rectangle {
            objectName: "referenceBox"
            Layout.fillWidth: true
            visible: wait.isBank && wait.shownReference !== ""
            implicitHeight: referenceColumn.implicitHeight + 20
            radius: 12
            color: Theme.pc.field
            RowLayout {
                x: 14
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ColumnLayout {
                    id: referenceColumn
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: qsTr("Payment reference")
                        font.pixelSize: 12
                        color: Theme.pc.muted
                    }
                    TextEdit {
                        objectName: "waitReference"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: wait.shownReference
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        color: Theme.pc.text
                        selectionColor: Theme.brand
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        font.family: "monospace"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Quote it if you contact us about this payment.")
                        font.pixelSize: 12
                        color: Theme.pc.muted
                        wrapMode: Text.Wrap
                    }
                }
                ToolButton {
                    objectName: "copyReference"
                    Accessible.name: qsTr("Copy")
                    contentItem: Icon { name: "content_copy"; color: Theme.pc.muted }
                    onClicked: {
                        Links.copy(wait.shownReference);
                        Theme.toast(qsTr("Copied"), false);
                    }
                }
            }
        }
        ProgressBar {
            Layout.fillWidth: true
            indeterminate: true
        }
        Label {
            objectName: "waitWaiting"
            Layout.alignment: Qt.AlignHCenter
            text: wait.waiting
            font.pixelSize: 12
            color: Theme.pc.muted
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "closeWait"
            flat: true
            font.capitalization: Font.MixedCase
            text: wait.closeText
            Material.foreground: Theme.brand
            onClicked: dialog.close()
        }
    }
}
