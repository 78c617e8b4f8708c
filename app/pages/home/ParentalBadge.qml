import QtQuick
import QtQuick.Controls
import TavoVPN

// Under the connection status on a parent-managed device: bedtime while a schedule has the
// internet off, else who manages the device.
Rectangle {
    id: badge
    required property AppState app
    readonly property bool off: badge.app.account.parental.internetOff
    readonly property color tint: badge.off ? Theme.error : Theme.brand

    visible: badge.app.account.parental.managed
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.12)
    border.color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.40)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.off ? "bedtime" : "family_restroom"
            size: 16
            color: badge.tint
        }
        Label {
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.off ? qsTr("Internet off (schedule)") : qsTr("Managed by a parent")
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: badge.tint
        }
    }
}
