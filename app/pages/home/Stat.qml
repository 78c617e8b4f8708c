import QtQuick
import QtQuick.Controls
import TavoVPN

// One traffic figure in a card.
Rectangle {
    id: stat
    property string icon
    property string label
    property string value
    property color tint

    radius: 16
    color: Theme.pc.card
    implicitHeight: 72

    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        spacing: 12
        Rectangle {
            width: 36
            height: 36
            radius: 10
            color: Qt.rgba(stat.tint.r, stat.tint.g, stat.tint.b, 0.15)
            Icon {
                anchors.centerIn: parent
                name: stat.icon
                size: 18
                color: stat.tint
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Label {
                text: stat.label
                font.pixelSize: 12
                color: Theme.pc.muted
            }
            Label {
                objectName: "statValue"
                text: stat.value
                font.pixelSize: 16
                font.bold: true
                color: Theme.pc.text
            }
        }
    }
}
