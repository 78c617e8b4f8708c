import QtQuick
import QtQuick.Controls

// A dialog's title as the Material dialog draws it, but always as plain text: titles
// here can hold a server's name or an address that the service sent.
Label {
    required property string title
    text: title
    textFormat: Text.PlainText
    visible: title !== ""
    elide: Label.ElideRight
    padding: 24
    bottomPadding: 0
    font.bold: true
    font.pixelSize: 16
}
