import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// "Am I protected?": the address websites see and whether it is the VPN's, with a way to
// connect when it is not. IpCheckScreenState checks; this file draws.
Page {
    id: screen
    title: qsTr("Am I protected?") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    IpCheckScreenState {
        id: logic
        app: screen.app
    }
    readonly property alias logic: logic
    readonly property color toneColor: logic.tone === IpCheckScreenState.Protected ? Theme.success
                                     : logic.tone === IpCheckScreenState.Leaking ? Theme.error
                                     : Theme.warning
    // The same, darkened on the light theme so that text in it stays readable.
    readonly property color toneText: Theme.dark ? toneColor : Qt.darker(toneColor, 1.4)

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("Back")
                contentItem: Icon { name: "arrow_back" }
                onClicked: screen.StackView.view && screen.StackView.view.pop()
            }
            Label {
                text: qsTr("Am I protected?")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            // Pull-to-refresh for a mouse.
            ToolButton {
                objectName: "refreshButton"
                Accessible.name: qsTr("Check again")
                contentItem: Icon { name: "refresh" }
                onClicked: logic.loadFromView()
            }
        }
    }

    StatusArea {
        id: status
        objectName: "ipStatus"
        anchors.fill: parent
        visible: !logic.loaded
        busy: logic.error === ""
        message: logic.error
        icon: "inbox"
        // Set here: a property named like a handler cannot be bound in place.
        Component.onCompleted: status.onRetry = () => logic.loadFromView()
    }

    Flickable {
        id: list
        objectName: "ipList"
        anchors.fill: parent
        visible: logic.loaded
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 48)
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pulled down past the top: check again.
        onDragEnded: {
            if (contentY < -70)
                logic.loadFromView();
        }

        Rectangle {
            id: card
            objectName: "ipCard"
            width: Math.min(list.width - 32, 520)
            x: Math.round((list.width - width) / 2)
            y: Math.max(16, Math.round((list.height - height) / 3))
            implicitHeight: cardColumn.implicitHeight + 56
            height: implicitHeight
            radius: 16
            color: Theme.pc.card

            ColumnLayout {
                id: cardColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 28
                spacing: 10

                // A shield with a check mark, or with a question mark.
                Item {
                    objectName: "resultIcon"
                    readonly property string shape: logic.isProtected ? "verified_user" : "shield"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 72
                    implicitHeight: 72
                    Icon {
                        anchors.centerIn: parent
                        name: parent.shape
                        size: 72
                        color: screen.toneColor
                    }
                    Label {
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -2
                        visible: !logic.isProtected
                        Accessible.ignored: true // drawn on the shield; the status says it
                        text: "?"
                        font.pixelSize: 34
                        font.bold: true
                        color: Theme.pc.card
                    }
                }
                Label {
                    objectName: "resultTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: logic.isProtected ? qsTr("Protected") : qsTr("Not protected")
                    font.pixelSize: 26
                    font.bold: true
                    color: screen.toneText
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Your IP")
                    color: Theme.pc.muted
                }
                TextEdit {
                    objectName: "ipText"
                    // Selectable text is no accessible object of its own: it is made one.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: logic.ip
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: 24
                    font.bold: true
                    color: Theme.pc.text
                    selectionColor: Theme.brand
                    selectedTextColor: "white"
                }
                Label {
                    objectName: "serverName"
                    Layout.fillWidth: true
                    visible: logic.hasServer
                    horizontalAlignment: Text.AlignHCenter
                    text: logic.serverName
                    textFormat: Text.PlainText
                    color: Theme.pc.muted
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "resultMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: logic.message
                    textFormat: Text.PlainText
                    color: Theme.pc.text
                    wrapMode: Text.Wrap
                }
                FilledButton {
                    objectName: "connectButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    visible: logic.connectOffered
                    enabled: !logic.connecting
                    busy: logic.connecting
                    text: qsTr("Connect")
                    onClicked: logic.connectFromView()
                }
            }
        }
    }

    BusyIndicator { // pull to refresh
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        width: 36
        height: 36
        visible: list.visible && list.contentY < -20
        running: visible
    }
}
