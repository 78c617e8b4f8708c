import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The live chat with the staff: the conversation, polled every 4 seconds while the page is
// open, and the message field. "End chat" while a chat is going on.
Page {
    id: screen
    title: qsTr("Live chat") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    ChatScreenState {
        id: logic
        objectName: "chatState"
        app: screen.app
        onToast: (text, error) => Theme.toast(text, error)
        onReplied: text => Theme.announce(text)
        // Once the new messages are laid out, straight to the end.
        onScrollToEnd: Qt.callLater(() => messages.positionViewAtEnd())
    }
    Component.onCompleted: logic.start()
    // Leaving stops the polls at once, before the page is destroyed.
    StackView.onRemoved: logic.stop()
    Component.onDestruction: logic.stop()

    header: PageBar {
        title: qsTr("Live chat")
        subtitle: logic.staffOnline ? qsTr("Staff online") : qsTr("Offline: we reply here and by email")
        subtitleColor: logic.staffOnline ? Theme.success : Theme.pc.muted
        onBack: screen.StackView.view && screen.StackView.view.pop()
        Button {
            objectName: "endChatButton"
            visible: logic.chatOpen
            flat: true
            font.capitalization: Font.MixedCase
            text: qsTr("End chat")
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

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: messages
                objectName: "chatMessages"
                anchors.fill: parent
                visible: count > 0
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
            StatusArea {
                objectName: "chatEmpty"
                anchors.fill: parent
                visible: messages.count === 0
                icon: "chat"
                message: qsTr("Write your question. A TavoVPN staff member will answer.")
            }
        }
        Composer {
            objectName: "chatComposer"
            Layout.fillWidth: true
            text: logic.input
            hint: qsTr("Write a message")
            sending: logic.sending
            onEdited: text => logic.input = text
            onSend: logic.sendFromView()
        }
    }
}
