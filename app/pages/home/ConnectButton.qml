import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavoVPN

// The round connect button and its label; never disabled, the screen decides.
Item {
    id: button
    property bool connected: false
    property bool busy: false
    property string label
    // Smaller when the window is short, so the server card stays in view.
    property bool compact: false
    readonly property int faceSize: compact ? 140 : 180
    readonly property real fullHeight: 180 + 16 + 14 + caption.implicitHeight
    signal tapped

    readonly property color first: connected ? Theme.success : Theme.brand
    readonly property color second: connected ? "#1FA85A" : Theme.accent

    implicitWidth: faceSize + 20
    implicitHeight: faceSize + 16 + 14 + caption.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: button.tapped()
    // A Tab stop that Space and Enter press; the focus ring follows the circle.
    activeFocusOnTab: true
    readonly property Item background: circle
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat)
            return;
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            button.tapped();
        }
    }

    Item {
        id: face
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: button.faceSize
        height: button.faceSize

        SoftShadow {
            anchors.fill: parent
            radius: width / 2
            blurRadius: button.connected ? 64 : 36
            color: Qt.rgba(button.first.r, button.first.g, button.first.b, 0.45)
            Behavior on blurRadius { NumberAnimation { duration: 400 } }
            Behavior on color { ColorAnimation { duration: 400 } }
        }
        Rectangle {
            id: circle
            objectName: "connectCircle"
            anchors.fill: parent
            radius: width / 2
            // The disc inside draws the gradient; this shape gives the focus ring its radius.
            color: "transparent"
            clip: false
            GradientDisc {
                anchors.fill: parent
                first: button.first
                second: button.second
                Behavior on first { ColorAnimation { duration: 400 } }
                Behavior on second { ColorAnimation { duration: 400 } }
            }
        }
        Icon {
            anchors.centerIn: parent
            name: "power_settings_new"
            size: button.compact ? 60 : 76
            color: "white"
            opacity: button.busy ? 0.6 : 1
        }
        BusyIndicator {
            objectName: "connectRing"
            anchors.centerIn: parent
            width: button.faceSize + 16
            height: button.faceSize + 16
            running: button.busy
            visible: button.busy
            Material.accent: "white"
        }
    }
    Label {
        id: caption
        objectName: "connectLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: face.bottom
        anchors.topMargin: 14 + 8
        text: button.label
        color: Theme.pc.muted
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
