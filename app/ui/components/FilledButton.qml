import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavoVPN

// The filled button: brand purple, white semi-bold label, 50 high, as wide as
// its container; a small white spinner replaces the label while busy.
Button {
    id: button
    property bool busy: false
    implicitHeight: 50
    font.capitalization: Font.MixedCase
    contentItem: Item {
        implicitHeight: 26
        Label {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 26
            height: 26
            Material.accent: "white"
        }
    }
    background: Rectangle {
        radius: 12
        color: Theme.brand
        opacity: button.enabled ? 1 : 0.55
    }
}
