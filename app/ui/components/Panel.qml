import QtQuick
import QtQuick.Controls.Material.impl
import Qt5Compat.GraphicalEffects
import TavoVPN

// A rounded card-coloured container with a soft shadow. The content is clipped to the
// rounded card: drawn into a layer that a rounded mask cuts out. The software renderer
// runs no shader effects, so there it clips to the card's bounding box only.
Item {
    id: panel
    default property alias content: inner.data
    readonly property real radius: 20

    BoxShadow {
        source: surface
        offsetY: 4
        blurRadius: 18
        spreadRadius: 0
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.radius
        color: Theme.pc.card
    }
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: panel.radius
        visible: false
    }
    Item {
        id: clipped
        objectName: "panelContent"
        anchors.fill: parent
        clip: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
        layer.effect: OpacityMask {
            maskSource: shape
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
        }
    }
}
