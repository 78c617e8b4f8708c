pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavoVPN

// The dedicated IP offer: the account's own addresses and, while countries are on offer,
// the button that buys one.
Rectangle {
    id: root
    objectName: "dedicatedIpCard"
    property var card: ({})
    signal buy()

    implicitHeight: content.implicitHeight + 36
    radius: 16
    color: Theme.pc.card

    ColumnLayout {
        id: content
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 8

        RowLayout {
            spacing: 10
            Icon { name: "dns"; color: Theme.accent }
            Label {
                text: qsTr("Dedicated IP")
                font.pixelSize: 20
                font.weight: Font.Bold
                color: Theme.pc.text
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Your own IP address that nobody else uses: fewer captchas and blocks, and it can be allowed at work or by your bank.")
            color: Theme.pc.muted
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "dedicatedIpPrice"
            text: root.card.price || ""
            color: Theme.accent
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Repeater {
            model: root.card.mine || []
            delegate: RowLayout {
                id: ip
                required property var modelData
                spacing: 10
                Icon { name: "check_circle"; color: Theme.success }
                ColumnLayout {
                    spacing: 0
                    Label {
                        text: ip.modelData.name
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        color: Theme.pc.text
                    }
                    Label {
                        text: ip.modelData.ip
                        textFormat: Text.PlainText
                        color: Theme.pc.muted
                    }
                }
            }
        }
        FilledButton {
            objectName: "dedicatedIpButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: root.card.canBuy === true
            text: qsTr("Get a dedicated IP")
            onClicked: root.buy()
        }
    }
}
