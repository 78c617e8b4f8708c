import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The tools destination: one card a protection tool, each opening its page over the window.
Page {
    id: tools
    title: qsTr("Protection tools") // what a reader says of the page; the page draws its own heading
    objectName: "toolsScreen"
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    readonly property var entries: [
        { page: "ScamCheckScreen", icon: "phone_in_talk", tint: Theme.error,
          title: qsTr("Scam number check"), subtitle: qsTr("Check a phone number before you send money") },
        { page: "LinkCheckScreen", icon: "link", tint: Theme.warning,
          title: qsTr("Link check"), subtitle: qsTr("Check a link before you open it") },
        { page: "SpeedTestScreen", icon: "speed", tint: Theme.accent,
          title: qsTr("Speed test"), subtitle: qsTr("Ping, download and upload") },
        { page: "IpCheckScreen", icon: "travel_explore", tint: Theme.success,
          title: qsTr("Am I protected?"), subtitle: qsTr("See the IP address websites see") }
    ]

    function open(page) {
        const w = ApplicationWindow.window;
        if (w && w.openPage)
            return w.openPage(page, { app: tools.app });
        return null;
    }

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: qsTr("Protection tools")
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.pc.text
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            readonly property int arrowKeys: Qt.Vertical
            x: 16
            y: 4
            width: list.width - 32
            spacing: 10

            Repeater {
                model: tools.entries
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: "tool_" + entry.modelData.page
                    Layout.fillWidth: true
                    implicitHeight: Math.max(76, content.implicitHeight + 28)
                    Accessible.name: entry.modelData.title
                    focusPolicy: Qt.StrongFocus
                    onClicked: tools.open(entry.modelData.page)
                    contentItem: Item {}
                    background: Rectangle {
                        radius: 16
                        color: entry.down ? Qt.tint(Theme.pc.card, Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.16))
                             : entry.hovered || entry.visualFocus ? Qt.tint(Theme.pc.card, Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.08))
                             : Theme.pc.card
                    }
                    RowLayout {
                        id: content
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 14
                        Rectangle {
                            implicitWidth: 46
                            implicitHeight: 46
                            radius: 12
                            color: Qt.rgba(entry.modelData.tint.r, entry.modelData.tint.g, entry.modelData.tint.b, 0.15)
                            Icon {
                                objectName: "toolIcon"
                                anchors.centerIn: parent
                                name: entry.modelData.icon
                                color: entry.modelData.tint
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                font.pixelSize: 16
                                font.bold: true
                                color: Theme.pc.text
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.subtitle
                                font.pixelSize: 12
                                color: Theme.pc.muted
                                wrapMode: Text.Wrap
                            }
                        }
                        Icon {
                            name: "chevron_right"
                            size: 22
                            color: Theme.pc.muted
                        }
                    }
                }
            }
        }
    }
}
