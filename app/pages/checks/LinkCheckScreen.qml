import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavoVPN

// The link check: the service judges a link without opening it.
CheckPage {
    id: screen
    kind: CheckScreenState.Link
    pageTitle: qsTr("Link check")
    intro: qsTr("Got a link by SMS or WhatsApp? Paste it here before opening it.")
    fieldLabel: qsTr("Link")
    hint: "https://…"
    fieldIcon: "link"
    keyboard: Qt.ImhUrlCharactersOnly

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Icon {
            objectName: "verdictIcon"
            Layout.alignment: Qt.AlignTop
            name: screen.logic.safe ? "check_circle" : "warning"
            color: screen.toneColor
        }
        Label {
            objectName: "headline"
            Layout.fillWidth: true
            text: screen.logic.headline
            font.pixelSize: 16
            font.bold: true
            color: screen.toneText
            wrapMode: Text.Wrap
        }
    }
    Label {
        objectName: "host"
        Layout.fillWidth: true
        visible: text !== ""
        text: screen.logic.host
        textFormat: Text.PlainText
        font.bold: true
        color: Theme.pc.text
        wrapMode: Text.WrapAnywhere
    }
    Repeater {
        model: screen.logic.reasons
        delegate: Label {
            required property string modelData
            objectName: "reason"
            Layout.fillWidth: true
            text: "• " + modelData
            textFormat: Text.PlainText
            color: Theme.pc.text
            wrapMode: Text.Wrap
        }
    }
}
