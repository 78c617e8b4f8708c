import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import TavoVPN

// The frame around the signed-in client: a sidebar and panels from 840 wide, a
// bottom bar below that. Both layouts share the selected destination.
Item {
    id: shell
    required property AppState app
    property int selected: 0
    readonly property bool desktop: width >= 840
    // Tools and Account are made when first opened, not before the first frame; once made
    // they stay, so their state survives going back and forth.
    property var opened: [true, false, false]
    onSelectedChanged: {
        if (!opened[selected]) {
            const o = opened.slice();
            o[selected] = true;
            opened = o;
        }
    }

    readonly property var destinations: [
        { outlined: "verified_user", filled: "shield", label: qsTr("VPN") },
        { outlined: "handyman", filled: "handyman", label: qsTr("Tools") },
        { outlined: "person_outline", filled: "person", label: qsTr("Account") }
    ]

    Loader {
        id: layout
        objectName: "shellLayout"
        anchors.fill: parent
        sourceComponent: shell.desktop ? desktopLayout : narrowLayout
    }

    Component {
        id: desktopLayout
        Item {
            objectName: "desktopLayout"
            Sidebar {
                id: sidebar
                height: parent.height
                selected: shell.selected
                destinations: shell.destinations
                connected: shell.app.connection.status === Connection.On
                onSelect: index => shell.selected = index
            }
            Item {
                anchors.left: sidebar.right
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.margins: 20

                Item {
                    anchors.fill: parent
                    visible: shell.selected === 0
                    Panel {
                        id: serversPanel
                        width: 380
                        height: parent.height
                        ServersScreen {
                            anchors.fill: parent
                            app: shell.app
                            embedded: true
                        }
                    }
                    Panel {
                        anchors.left: serversPanel.right
                        anchors.leftMargin: 20
                        anchors.right: parent.right
                        height: parent.height
                        HomeScreen {
                            anchors.fill: parent
                            app: shell.app
                            embedded: true
                        }
                    }
                }
                Loader {
                    active: shell.opened[1]
                    visible: shell.selected === 1
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 720)
                    height: parent.height
                    sourceComponent: Panel {
                        ToolsScreen {
                            anchors.fill: parent
                            app: shell.app
                        }
                    }
                }
                Loader {
                    active: shell.opened[2]
                    visible: shell.selected === 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 720)
                    height: parent.height
                    sourceComponent: Panel {
                        SettingsScreen {
                            anchors.fill: parent
                            app: shell.app
                        }
                    }
                }
            }
        }
    }

    Component {
        id: narrowLayout
        Item {
            objectName: "narrowLayout"
            Item {
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: bar.top
                HomeScreen {
                    anchors.fill: parent
                    visible: shell.selected === 0
                    app: shell.app
                    embedded: false
                }
                Loader {
                    anchors.fill: parent
                    active: shell.opened[1]
                    visible: shell.selected === 1
                    sourceComponent: ToolsScreen {
                        app: shell.app
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: shell.opened[2]
                    visible: shell.selected === 2
                    sourceComponent: SettingsScreen {
                        app: shell.app
                    }
                }
            }
            Rectangle {
                id: bar
                objectName: "bottomBar"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 72
                color: Theme.pc.card
                Row {
                    anchors.fill: parent
                    readonly property int arrowKeys: Qt.Horizontal
                    Repeater {
                        model: shell.destinations
                        delegate: T.TabButton {
                            id: tab
                            required property var modelData
                            required property int index
                            readonly property bool current: tab.index === shell.selected
                            objectName: "bottomItem" + tab.index
                            width: bar.width / 3
                            height: bar.height
                            focusPolicy: Qt.StrongFocus
                            text: tab.modelData.label
                            checked: tab.current
                            autoExclusive: false
                            onClicked: {
                                shell.selected = tab.index;
                                tab.checked = Qt.binding(() => tab.current); // a click toggled it
                            }
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 10
                                width: 56
                                height: 30
                                radius: 15
                                color: tab.current ? Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.22) : "transparent"
                                Icon {
                                    anchors.centerIn: parent
                                    name: tab.current ? tab.modelData.filled : tab.modelData.outlined
                                    color: tab.current ? Theme.pc.text : Theme.pc.muted
                                }
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 46
                                text: tab.modelData.label
                                font.pixelSize: 12
                                font.weight: tab.current ? Font.DemiBold : Font.Normal
                                color: tab.current ? Theme.pc.text : Theme.pc.muted
                            }
                        }
                    }
                }
            }
        }
    }
}
