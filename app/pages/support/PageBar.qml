import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The title bar of the support pages: back, a title (plain text: a ticket's subject comes
// from the user) with an optional second line, and the page's own actions at the end.
ToolBar {
    id: bar
    property string title
    property string subtitle
    property color subtitleColor: Theme.pc.muted
    default property alias actions: actionRow.data
    signal back

    Material.background: Theme.pc.bg
    Material.foreground: Theme.pc.text
    Material.elevation: 0
    implicitHeight: 60

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        spacing: 4
        ToolButton {
            objectName: "backButton"
            Accessible.name: qsTr("Back")
            contentItem: Icon { name: "arrow_back" }
            onClicked: bar.back()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: bar.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
            }
            Label {
                objectName: "pageSubtitle"
                Layout.fillWidth: true
                visible: bar.subtitle !== ""
                text: bar.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: bar.subtitleColor
            }
        }
        RowLayout {
            id: actionRow
            spacing: 0
        }
    }
}
