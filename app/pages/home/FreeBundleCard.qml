import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// Today's free bundle: what is used of it, the bar, the session lengths and the streak.
Panel {
    id: card
    required property AppState app
    implicitHeight: body.implicitHeight + 32
    visible: bundle.shown

    FreeBundleCardState {
        id: bundle
        app: card.app
    }

    function openPage(page, properties) {
        const w = ApplicationWindow.window;
        if (w && w.openPage)
            return w.openPage(page, properties);
        return null;
    }

    ColumnLayout {
        id: body
        x: 16 - card.inset
        y: 16 - card.inset
        width: card.width - 32
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon { name: "data_usage"; size: 20; color: Theme.accent }
            Label {
                Layout.fillWidth: true
                text: qsTr("Free bundle today")
                font.bold: true
                color: Theme.pc.text
                elide: Text.ElideRight
            }
            Label {
                objectName: "bundleAmounts"
                text: bundle.amounts
                font.bold: true
                color: bundle.tint
            }
        }
        Rectangle { // the bar
            objectName: "bundleTrack"
            Layout.fillWidth: true
            implicitHeight: 8
            radius: 4
            color: Theme.pc.field
            Rectangle {
                objectName: "bundleFill"
                width: parent.width * bundle.fill
                height: parent.height
                radius: 4
                color: bundle.tint
            }
        }
        Label {
            objectName: "bundleInfo"
            Layout.fillWidth: true
            text: bundle.info
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.pc.muted
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "bundleStreak"
            Layout.fillWidth: true
            visible: text !== ""
            text: bundle.streak
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.pc.muted
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "bundleInvite"
            Accessible.name: qsTr("Invite a friend: +1 GB")
            Layout.alignment: Qt.AlignRight
            font.capitalization: Font.MixedCase
            flat: true
            Material.foreground: Theme.brand
            contentItem: Row {
                spacing: 6
                Icon { name: "card_giftcard"; size: 18; color: Theme.brand }
                Label {
                    text: qsTr("Invite a friend: +1 GB")
                    color: Theme.brand
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: card.openPage("RewardsScreen", { app: card.app })
        }
    }
}
