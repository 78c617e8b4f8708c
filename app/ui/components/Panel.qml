import QtQuick
import QtQuick.Controls.Material.impl
import TavoVPN

// A rounded card-coloured container with a soft shadow.
Item {
    id: panel
    default property alias content: inner.data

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
        radius: 20
        color: Theme.pc.card
        clip: true
        Item {
            id: inner
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
        }
    }
}
