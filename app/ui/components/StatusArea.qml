import QtQuick
import QtQuick.Controls
import TavoVPN

// The placeholder of a list that is loading, failed or empty.
Item {
    id: root
    property bool busy: false
    property string message: ""
    property var onRetry: null
    property string icon: "info"

    implicitWidth: 240
    implicitHeight: 200

    BusyIndicator {
        anchors.centerIn: parent
        visible: root.busy
        running: root.busy
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        visible: !root.busy

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 48
            color: Theme.pc.muted
        }
        Label {
            objectName: "statusMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            color: Theme.pc.muted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: typeof root.onRetry === "function"
            flat: false
            highlighted: false
            text: "OK"
            icon.source: ""
            onClicked: root.onRetry()
            contentItem: Row {
                spacing: 6
                Icon {
                    name: "refresh"
                    size: 18
                    color: Theme.brand
                }
                Label {
                    text: "OK"
                    color: Theme.brand
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitHeight: 40
                radius: 20
                color: "transparent"
                border.color: Theme.pc.muted
            }
        }
    }
}
