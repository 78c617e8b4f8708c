import QtQuick
import QtQuick.Controls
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
