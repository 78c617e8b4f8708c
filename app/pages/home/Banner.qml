import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// A banner that asks for attention, with one action.
Rectangle {
    id: banner
    property string icon
    property string text
    property string actionLabel
    property color tint
    // Several banners at once stack tighter, so the connect button stays in view.
    property bool compact: false
    // The action is on its way: a spinner in its place, and no second press.
    property bool busy: false
    signal action

    radius: compact ? 12 : 16
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    implicitHeight: compact ? Math.max(40, row.implicitHeight + 4) : Math.max(56, row.implicitHeight + 16)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 12
        Icon {
            name: banner.icon
            color: banner.tint
        }
        Label {
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            color: Theme.pc.text
        }
        BusyIndicator {
            objectName: "bannerBusy"
            visible: banner.busy
            running: visible
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Layout.rightMargin: 12
        }
        Button {
            objectName: "bannerAction"
            visible: !banner.busy
            font.capitalization: Font.MixedCase
            flat: true
            topInset: banner.compact ? 0 : 6
            bottomInset: banner.compact ? 0 : 6
            implicitHeight: banner.compact ? 36 : 48
            text: banner.actionLabel
            Material.foreground: banner.tint
            onClicked: banner.action()
        }
    }
}
