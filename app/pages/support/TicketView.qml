import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// One ticket's conversation, oldest first, with the reply field; "Close ticket" while it
// is open. The ticket refreshes while the page is shown, so answers appear as they come.
Page {
    id: screen
    title: logic.title // what a reader says of the page; the page draws its own heading
    required property AppState app
    required property int ticketId

    background: Rectangle { color: Theme.pc.bg }

    TicketViewState {
        id: logic
        objectName: "ticketState"
        app: screen.app
        ticketId: screen.ticketId
        onToast: (text, error) => Theme.toast(text, error)
        onTicketChanged: Qt.callLater(() => messages.positionViewAtEnd())
    }
    Component.onCompleted: logic.start()
    // Leaving stops the refreshes at once, before the page is destroyed.
    StackView.onRemoved: logic.stop()
    Component.onDestruction: logic.stop()

    header: PageBar {
        title: logic.title
        onBack: screen.StackView.view && screen.StackView.view.pop()
        Button {
            objectName: "closeTicketButton"
            visible: logic.canClose
            flat: true
            font.capitalization: Font.MixedCase
            text: qsTr("Close ticket")
            Material.foreground: Theme.brand
            onClicked: logic.closeFromView()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !logic.loaded
        running: visible
    }

    ColumnLayout {
        anchors.fill: parent
        visible: logic.loaded
        spacing: 0

        ListView {
            id: messages
            objectName: "ticketMessages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            topMargin: 12
            bottomMargin: 12
            model: logic.messages
            ScrollBar.vertical: ScrollBar {}
            delegate: Bubble {
                id: entry
                required property var modelData
                x: 16
                width: ListView.view.width - 32
                maxWidth: (ApplicationWindow.window ? ApplicationWindow.window.width : ListView.view.width) * 0.78
                text: entry.modelData.text
                author: entry.modelData.author
                time: entry.modelData.time
                own: entry.modelData.own
            }
        }
        Composer {
            objectName: "ticketComposer"
            Layout.fillWidth: true
            text: logic.reply
            hint: logic.hint
            sending: logic.sending
            onEdited: text => logic.reply = text
            onSend: logic.sendFromView()
        }
    }
}
