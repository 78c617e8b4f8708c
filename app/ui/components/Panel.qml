import QtQuick
import TavoVPN

// A rounded card-coloured container with a soft shadow. The content is clipped to a box
// inset just enough that its corners fall inside the rounded card: exact for any content,
// and free, where a mask would draw the whole panel a second time at every change.
Item {
    id: panel
    default property alias content: inner.data
    readonly property real radius: 20
    // The box corner (d, d) lies on the card's corner arc when d = r (1 - 1/sqrt 2).
    readonly property real inset: Math.ceil(panel.radius * (1 - Math.SQRT1_2))

    SoftShadow {
        anchors.fill: parent
        radius: panel.radius
        offsetY: 4
        blurRadius: 18
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.radius
        color: Theme.pc.card
    }
    Item {
        id: clipped
        objectName: "panelContent"
        anchors.fill: parent
        anchors.margins: panel.inset
        clip: true
        Item {
            id: inner
            anchors.fill: parent
        }
    }
}
