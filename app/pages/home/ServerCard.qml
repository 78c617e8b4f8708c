import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The server in use on the home screen: a server when pinned, "Fastest server" otherwise.
Rectangle {
    id: card
    property bool pinned: false
    property var server: undefined
    property bool embedded: false
    signal change

    readonly property bool hasServer: server !== undefined && server !== null
    readonly property string title: pinned ? (hasServer ? server.name : qsTr("Servers")) : qsTr("Fastest server")
    readonly property string subtitle: !hasServer ? ""
                                     : pinned ? server.latency + " ms · " + server.load + "%" : server.name

    radius: 16
    color: Theme.pc.card
    border.width: embedded ? 1 : 0
    border.color: Theme.pc.field
    implicitHeight: 72

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 14
        Item {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            CountryFlag {
                objectName: "cardFlag"
                anchors.centerIn: parent
                visible: card.pinned
                server: card.hasServer ? card.server : null
                size: 38
            }
            Icon {
                objectName: "cardBolt"
                anchors.centerIn: parent
                visible: !card.pinned
                name: "bolt"
                size: 32
                color: Theme.warning
            }
        }
        Column {
            Layout.fillWidth: true
            Label {
                objectName: "cardTitle"
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                font.pixelSize: 15
                elide: Text.ElideRight
                color: Theme.pc.text
            }
            Label {
                objectName: "cardSubtitle"
                width: parent.width
                visible: card.subtitle !== ""
                text: card.subtitle
                textFormat: Text.PlainText
                color: Theme.pc.muted
                elide: Text.ElideRight
            }
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "changeButton"
            visible: !card.embedded
            flat: true
            text: qsTr("Change")
            Material.foreground: Theme.brand
            onClicked: card.change()
        }
    }
}
