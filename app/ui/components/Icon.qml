import QtQuick
import TavoVPN

// A Material icon by its ligature name.
Text {
    property string name
    property real size: 24
    text: name
    color: Theme.pc.text
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
