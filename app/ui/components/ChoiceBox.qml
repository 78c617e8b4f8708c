import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import TavoVPN

// A drop-down choice: Material's, with its box and its list drawn without shader effects, so
// that the software renderer shows them.
ComboBox {
    id: box

    background: RaisedCard {
        implicitWidth: 120
        implicitHeight: box.Material.buttonHeight
        lift: box.pressed ? 8 : 3
        color: box.Material.dialogColor

        Ripple {
            width: parent.width
            height: parent.height
            clipRadius: 2
            pressed: box.pressed
            anchor: box
            active: box.enabled && (box.pressed || box.visualFocus || box.hovered)
            color: box.Material.rippleColor
        }
    }
    popup.background: RaisedCard {
        lift: 8
        color: box.popup.Material.dialogColor
    }
}
