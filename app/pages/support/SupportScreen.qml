import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// Help and support: the way into the live chat and the user's tickets, with a button
// for a new one. The list reloads when the user comes back from a ticket and after a
// new ticket is made.
Page {
    id: screen
    title: qsTr("Help and support") // what a reader says of the page; the page draws its own heading
    required property AppState app
    // The page that was opened from here, so that coming back knows what to do.
    property string away: ""

    background: Rectangle { color: Theme.pc.bg }

    SupportScreenState {
        id: logic
        objectName: "supportState"
        app: screen.app
    }

    Component.onCompleted: logic.loadFromView()
    StackView.onActivated: {
        if (screen.away === "ticket")
            logic.loadFromView();
        screen.away = "";
    }

    // Pushes a page of this module over the window.
    function go(page, properties) {
        const w = ApplicationWindow.window;
        if (!w || !w.openPage)
            return null;
        return w.openPage(page, Object.assign({ app: screen.app }, properties));
    }
    function openTicket(id) {
        screen.away = "ticket";
        return go("TicketView", { ticketId: id });
    }
    function openNewTicket() {
        screen.away = "new";
        const page = go("NewTicket", { categories: logic.categories });
        if (page)
            page.finished.connect(created => {
                if (created)
                    logic.loadFromView();
            });
        return page;
    }
    function openChat() {
        screen.away = "chat";
        return go("ChatScreen", {});
    }

    header: PageBar {
        title: qsTr("Help and support")
        onBack: screen.StackView.view && screen.StackView.view.pop()
    }

    Flickable {
        id: list
        objectName: "supportList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 110 // clear of the floating button
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pull down and let go to reload.
        onDragEnded: {
            if (contentY < -70)
                logic.loadFromView();
        }

        ColumnLayout {
            id: column
            readonly property int arrowKeys: Qt.Vertical
            width: Math.min(list.width - 32, 760)
            x: (list.width - width) / 2
            y: 8
            spacing: 10

            ItemDelegate {
                id: chatCard
                objectName: "liveChatCard"
                text: qsTr("Live chat")
                Accessible.description: qsTr("Talk to TavoVPN staff now")
                focusPolicy: Qt.StrongFocus
                Layout.fillWidth: true
                implicitHeight: 76
                onClicked: screen.openChat()
                background: Rectangle {
                    radius: 16
                    color: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b,
                                   chatCard.down ? 0.26 : chatCard.hovered ? 0.20 : 0.14)
                }
                contentItem: RowLayout {
                    spacing: 14
                    Rectangle {
                        Layout.leftMargin: 4
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 22
                        color: Theme.brand
                        Icon {
                            anchors.centerIn: parent
                            name: "chat"
                            color: "white"
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Live chat")
                            font.bold: true
                            font.pixelSize: 15
                            color: Theme.pc.text
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Talk to TavoVPN staff now")
                            font.pixelSize: 13
                            color: Theme.pc.muted
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon {
                        name: "chevron_right"
                        color: Theme.pc.muted
                    }
                }
            }

            SectionTitle {
                Layout.topMargin: 14
                Layout.leftMargin: 4
                title: qsTr("Your tickets")
            }

            StatusArea {
                objectName: "ticketsStatus"
                Layout.fillWidth: true
                visible: !logic.loaded
                busy: logic.error === ""
                message: logic.error
                icon: "inbox"
                Component.onCompleted: onRetry = () => logic.loadFromView()
            }
            StatusArea {
                objectName: "noTickets"
                Layout.fillWidth: true
                visible: logic.loaded && logic.tickets.length === 0
                message: qsTr("No tickets yet.")
                icon: "support_agent"
            }

            Repeater {
                model: logic.loaded ? logic.tickets : []
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    objectName: "ticket_" + card.modelData.id
                    text: card.modelData.subject
                    Accessible.description: [card.modelData.line, card.modelData.status].join(" · ")
                    focusPolicy: Qt.StrongFocus
                    Layout.fillWidth: true
                    implicitHeight: cardRow.implicitHeight + 28
                    onClicked: screen.openTicket(card.modelData.id)
                    background: Rectangle {
                        radius: 16
                        color: card.down ? Qt.darker(Theme.pc.card, Theme.dark ? 0.85 : 1.06)
                                         : Theme.pc.card
                    }
                    contentItem: RowLayout {
                        id: cardRow
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 4
                            spacing: 4
                            Label {
                                objectName: "ticketSubject"
                                Layout.fillWidth: true
                                text: card.modelData.subject
                                textFormat: Text.PlainText
                                font.bold: true
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                color: Theme.pc.text
                            }
                            Label {
                                objectName: "ticketLine"
                                Layout.fillWidth: true
                                text: card.modelData.line
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                color: Theme.pc.muted
                            }
                        }
                        Label {
                            objectName: "ticketStatus"
                            Layout.rightMargin: 4
                            text: card.modelData.status
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: 13
                            color: card.modelData.tone === "muted" ? Theme.pc.muted
                                   : card.modelData.tone === "accent" ? Theme.accent
                                   : card.modelData.tone === "success" ? Theme.success
                                   : Theme.warning
                        }
                    }
                }
            }
        }
    }

    // The wide floating button.
    RoundButton {
        id: newTicket
        objectName: "newTicketButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        implicitHeight: 56
        implicitWidth: newTicketRow.implicitWidth + 40
        text: qsTr("New ticket")
        onClicked: screen.openNewTicket()
        Material.elevation: 6
        background: Rectangle {
            radius: 18
            color: newTicket.down ? Qt.darker(Theme.brand, 1.1) : Theme.brand
        }
        contentItem: Item {
            Row {
                id: newTicketRow
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    name: "add"
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    text: newTicket.text
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
