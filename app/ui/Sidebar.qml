import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import TavoVPN

// The desktop navigation column; always dark, whatever the theme.
Rectangle {
    id: sidebar
    property int selected: 0
    property var destinations: []
    property bool connected: false
    signal select(int index)

    width: 88
    color: "#141428"

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.06)
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 22
        width: parent.width

        Image {
            id: logo
            Accessible.ignored: true
            anchors.horizontalCenter: parent.horizontalCenter
            width: 46
            height: 46
            source: "qrc:/TavoVPN/assets/images/logo.png"
            sourceSize: Qt.size(92, 92)
            smooth: true
        }
        Item {
            width: 1
            height: 26
        }
        readonly property int arrowKeys: Qt.Vertical
        Repeater {
            model: sidebar.destinations
            // A tab of its own kind: a reader hears the role and which one is current.
            delegate: T.TabButton {
                id: item
                required property var modelData
                required property int index
                readonly property bool current: item.index === sidebar.selected
                objectName: "sidebarItem" + item.index
                width: 88
                height: 72
                focusPolicy: Qt.StrongFocus
                text: item.modelData.label
                checked: item.current
                autoExclusive: false
                onClicked: {
                    sidebar.select(item.index);
                    item.checked = Qt.binding(() => item.current); // a click toggled it
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }

                Rectangle {
                    anchors.left: parent.left
                    y: 16
                    width: 3
                    height: parent.height - 32
                    visible: item.current
                    color: Theme.accent
                    radius: 1.5
                    Rectangle { // square on the left, rounded on the right
                        width: 1.5
                        height: parent.height
                        color: parent.color
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 64
                    height: 58
                    radius: 14
                    color: item.current ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0)
                    Behavior on color { ColorAnimation { duration: 200 } }

                    Column {
                        anchors.centerIn: parent
                        spacing: 5
                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 24
                            height: 24
                            Icon {
                                anchors.centerIn: parent
                                name: item.current ? item.modelData.filled : item.modelData.outlined
                                size: 24
                                color: item.current ? "white" : "#9A9AB8"
                            }
                            Rectangle {
                                objectName: "connectedDot"
                                visible: item.index === 0 && sidebar.connected
                                width: 10
                                height: 10
                                radius: 5
                                color: Theme.success
                                x: parent.width + 4 - 5
                                y: -3 - 5
                            }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, 60)
                            text: item.modelData.label
                            font.pixelSize: 11
                            font.weight: item.current ? Font.DemiBold : Font.Medium
                            color: item.current ? "white" : "#9A9AB8"
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
