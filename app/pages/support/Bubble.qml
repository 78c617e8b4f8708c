import QtQuick
import QtQuick.Controls
import TavoVPN

// One message of a conversation: the user's own at the right in brand purple, others at
// the left on the card colour under their author's name. Every text is plain: messages
// come from the service and from people.
Item {
    id: bubble
    property string text
    property string author
    property string time
    property bool own: false
    // The widest a bubble may be (78 % of the window).
    property real maxWidth: 600

    implicitHeight: box.height

    Rectangle {
        id: box
        objectName: "bubble"
        anchors.right: bubble.own ? parent.right : undefined
        anchors.left: bubble.own ? undefined : parent.left
        width: Math.min(bubble.maxWidth,
                        Math.max(authorLabel.visible ? authorLabel.implicitWidth : 0,
                                 body.implicitWidth, timeLabel.implicitWidth) + 28)
        height: column.implicitHeight + 20
        radius: 16
        color: bubble.own ? Theme.brand : Theme.pc.card

        Column {
            id: column
            x: 14
            y: 10
            width: box.width - 28
            spacing: 3
            Label {
                id: authorLabel
                objectName: "bubbleAuthor"
                visible: !bubble.own && bubble.author !== ""
                width: Math.min(implicitWidth, parent.width)
                text: bubble.author
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                font.bold: true
                color: Theme.dark ? Theme.accent : Qt.darker(Theme.accent, 1.35)
            }
            TextEdit {
                id: body
                objectName: "bubbleText"
                // Selectable text is no accessible object of its own: it is made one.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: bubble.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: bubble.own ? "white" : Theme.pc.text
                selectionColor: bubble.own ? Qt.rgba(1, 1, 1, 0.35) : Theme.brand
                selectedTextColor: "white"
            }
            Label {
                id: timeLabel
                objectName: "bubbleTime"
                visible: bubble.time !== ""
                text: bubble.time
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: bubble.own ? Qt.rgba(1, 1, 1, 0.7) : Theme.pc.muted
            }
        }
    }
}
