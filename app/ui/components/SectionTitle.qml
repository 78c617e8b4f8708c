import QtQuick
import QtQuick.Controls
import TavoVPN

// A heading above a group of list entries.
Label {
    property string title
    text: title.toUpperCase()
    font.pixelSize: 12
    font.bold: true
    font.letterSpacing: 1
    color: Theme.pc.muted
}
