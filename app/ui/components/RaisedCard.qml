import QtQuick
import QtQuick.Controls.Material
import TavoVPN

// The card behind a dialog, a menu or a drop-down list: Material's rounded rectangle in the
// popup's dialog colour, raised by a soft shadow. Material raises its own through shader
// effects, which the software renderer the client draws with leaves out (with the card).
Rectangle {
    id: card
    // How high the card floats: the blur of its shadow, in pixels.
    property real lift: 24

    radius: 2
    color: Material.dialogColor

    SoftShadow {
        anchors.fill: parent
        z: -1
        radius: card.radius
        blurRadius: card.lift
        offsetY: Math.round(card.lift / 3)
        color: Qt.rgba(0, 0, 0, 0.3)
    }
}
