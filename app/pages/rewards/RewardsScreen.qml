import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// "Invite friends": the code and what inviting brings, sharing, three counts and the friends
// who joined. RewardsScreenState loads and acts; this file draws.
Page {
    id: screen
    title: qsTr("Invite friends") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    RewardsScreenState {
        id: logic
        app: screen.app
        onToast: (text, error) => Theme.toast(text, error)
        onOpenUrl: url => Links.open(url)
    }
    readonly property alias logic: logic

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("Back")
                contentItem: Icon { name: "arrow_back" }
                onClicked: screen.StackView.view && screen.StackView.view.pop()
            }
            Label {
                text: qsTr("Invite friends")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
            }
        }
    }

    StatusArea {
        id: status
        objectName: "rewardsStatus"
        anchors.fill: parent
        visible: !logic.loaded
        busy: logic.error === ""
        message: logic.error
        icon: "inbox"
        // Set here: a property named like a handler cannot be bound in place.
        Component.onCompleted: status.onRetry = () => logic.loadFromView()
    }

    component Tile: Rectangle {
        id: tile
        property int value
        property string label
        Layout.fillWidth: true
        implicitHeight: 84
        radius: 16
        color: Theme.pc.card
        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 2
            Label {
                objectName: "tileValue"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: String(tile.value)
                font.pixelSize: 26
                font.weight: Font.Bold
                color: Theme.pc.text
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.label
                font.pixelSize: 12
                color: Theme.pc.muted
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: list
        objectName: "rewardsList"
        anchors.fill: parent
        visible: logic.loaded
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pulled down past the top: load again.
        onDragEnded: {
            if (contentY < -70)
                logic.loadFromView();
        }

        ColumnLayout {
            id: column
            width: Math.min(list.width - 32, 560)
            x: Math.round((list.width - width) / 2)
            y: 8
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: offer.implicitHeight + 40
                radius: 16
                color: Theme.pc.card

                ColumnLayout {
                    id: offer
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 14

                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "card_giftcard"
                        size: 44
                        color: Theme.accent
                    }
                    Label {
                        objectName: "rewardsHeadline"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: logic.headline
                        textFormat: Text.PlainText
                        font.bold: true
                        font.pixelSize: 16
                        color: Theme.pc.text
                        wrapMode: Text.Wrap
                    }
                    // The code: a press copies it.
                    AbstractButton {
                        id: codeButton
                        objectName: "codeButton"
                        Layout.alignment: Qt.AlignHCenter
                        Accessible.name: Format.fill(qsTr("Copy the invite code {0}"), [logic.code])
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 8
                        bottomPadding: 8
                        onClicked: logic.copyCode()
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b,
                                           codeButton.down ? 0.26 : codeButton.hovered ? 0.18 : 0.12)
                            border.width: 1
                            border.color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.5)
                        }
                        contentItem: Row {
                            spacing: 12
                            Label {
                                objectName: "codeText"
                                text: logic.code
                                textFormat: Text.PlainText
                                font.pixelSize: 28
                                font.weight: Font.Bold
                                font.letterSpacing: 6
                                color: Theme.pc.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Icon {
                                name: "content_copy"
                                size: 22
                                color: Theme.brand
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    Button {
                        id: whatsApp
                        objectName: "whatsAppButton"
                        Layout.fillWidth: true
                        implicitHeight: 50
                        font.capitalization: Font.MixedCase
                        text: "WhatsApp" // a name, the same in both languages
                        onClicked: logic.shareOnWhatsApp()
                        contentItem: Item {
                            implicitHeight: 26
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Icon {
                                    name: "chat"
                                    size: 20
                                    color: "white"
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Label {
                                    text: whatsApp.text
                                    color: "white"
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: whatsApp.down ? "#1DA851" : "#25D366"
                        }
                    }
                    Button {
                        id: other
                        objectName: "shareButton"
                        Layout.fillWidth: true
                        implicitHeight: 50
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: qsTr("Share another way")
                        onClicked: logic.shareAnotherWay()
                        contentItem: Item {
                            implicitHeight: 26
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Icon {
                                    name: "share"
                                    size: 20
                                    color: Theme.pc.text
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Label {
                                    text: other.text
                                    color: Theme.pc.text
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: other.hovered ? Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.1) : "transparent"
                            border.width: 1
                            border.color: Theme.pc.muted
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Tile {
                    objectName: "joinedTile"
                    value: logic.joined
                    label: qsTr("Joined")
                }
                Tile {
                    objectName: "paidTile"
                    value: logic.paid
                    label: qsTr("Paid")
                }
                Tile {
                    objectName: "daysTile"
                    value: logic.daysEarned
                    label: qsTr("Days earned")
                }
            }

            SectionTitle {
                Layout.topMargin: 8
                Layout.leftMargin: 4
                title: qsTr("Friends")
            }

            Label {
                objectName: "noFriends"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                visible: logic.friends.length === 0
                text: qsTr("No friends yet. Share your code!")
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }

            Repeater {
                model: logic.friends
                delegate: Rectangle {
                    id: friendCard
                    required property var modelData
                    required property int index
                    objectName: "friend_" + index
                    Layout.fillWidth: true
                    implicitHeight: 68
                    radius: 16
                    color: Theme.pc.card
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 20
                            color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.22)
                            Label {
                                objectName: "friendInitial"
                                Accessible.ignored: true // the name beside it is read
                                anchors.centerIn: parent
                                text: friendCard.modelData.initial
                                textFormat: Text.PlainText
                                font.pixelSize: 17
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "friendName"
                                Layout.fillWidth: true
                                text: friendCard.modelData.name
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "friendLine"
                                Layout.fillWidth: true
                                text: friendCard.modelData.line
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.pc.muted
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
}
