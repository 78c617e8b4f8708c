import QtQuick
import QtQuick.Controls
import TavoVPN

// The plan name as a small pill.
Rectangle {
    property string plan
    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.18)
    Label {
        id: text
        anchors.centerIn: parent
        text: parent.plan
        textFormat: Text.PlainText
        color: Theme.accent
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
