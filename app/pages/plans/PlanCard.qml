pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// One plan: name and pills, description, price, features and its one action, all as the
// plans state worked them out.
Rectangle {
    id: root
    objectName: "plan_" + card.slug
    property var card: ({})
    signal buy()
    signal website()

    implicitHeight: content.implicitHeight + 36
    implicitWidth: 280
    radius: 16
    color: Theme.pc.card
    border.width: card.popular ? 2 : 0
    border.color: Theme.brand

    component Pill: Rectangle {
        property alias text: pillText.text
        property color tint: Theme.brand
        implicitWidth: pillText.implicitWidth + 16
        implicitHeight: pillText.implicitHeight + 6
        radius: height / 2
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Label {
            id: pillText
            anchors.centerIn: parent
            color: parent.tint
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }

    ColumnLayout {
        id: content
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 8

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "planName"
                text: root.card.name || ""
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Theme.pc.text
            }
            Pill {
                objectName: "popularPill"
                visible: root.card.popular === true
                y: 6
                text: qsTr("Most popular")
                tint: Theme.brand
            }
            Pill {
                objectName: "currentPill"
                visible: root.card.current === true
                y: 6
                text: qsTr("Current")
                tint: Theme.success
            }
        }
        Label {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.card.description || ""
            textFormat: Text.PlainText
            color: Theme.pc.muted
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "planPrice"
            Layout.fillWidth: true
            text: root.card.price || ""
            color: Theme.accent
            font.pixelSize: 20
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "planUsd"
            visible: text !== ""
            text: root.card.usd || ""
            color: Theme.pc.muted
            font.pixelSize: 12
        }
        Repeater {
            model: root.card.features || []
            delegate: RowLayout {
                id: feature
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: feature.modelData.included ? "check_circle" : "cancel"
                    size: 18
                    color: feature.modelData.included ? Theme.success : Theme.pc.muted
                }
                Label {
                    Layout.fillWidth: true
                    text: feature.modelData.text
                    // The icon alone tells a sighted user; a reader hears it in words.
                    Accessible.name: Format.fill(feature.modelData.included ? qsTr("Included: {0}") : qsTr("Not included: {0}"),
                                                 [feature.modelData.text])
                    textFormat: Text.PlainText
                    color: feature.modelData.included ? Theme.pc.text : Theme.pc.muted
                    wrapMode: Text.Wrap
                }
            }
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "renewButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: root.card.action === "renew"
            enabled: root.card.actionEnabled === true
            text: root.card.actionLabel || ""
            font.capitalization: Font.MixedCase
            flat: true
            Material.foreground: Theme.brand
            background: Rectangle {
                implicitHeight: 44
                radius: 12
                color: "transparent"
                border.color: Theme.brand
                opacity: parent.enabled ? 1 : 0.4
            }
            onClicked: root.buy()
        }
        Button {
            objectName: "websiteButton"
            Accessible.name: root.card.actionLabel || ""
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: root.card.action === "website"
            font.capitalization: Font.MixedCase
            flat: true
            Material.foreground: Theme.brand
            contentItem: RowLayout {
                spacing: 6
                Icon { name: "open_in_new"; size: 18; color: Theme.brand }
                Label {
                    Layout.fillWidth: true
                    text: root.card.actionLabel || ""
                    color: Theme.brand
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }
            background: Rectangle {
                implicitHeight: 44
                radius: 12
                color: "transparent"
                border.color: Theme.brand
            }
            onClicked: root.website()
        }
        FilledButton {
            objectName: "getButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: root.card.action === "get"
            text: root.card.actionLabel || ""
            onClicked: root.buy()
            // The plan's name comes from the service: shown as it is, never as markup.
            contentItem: Item {
                implicitHeight: 26
                Label {
                    objectName: "getLabel"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    text: root.card.actionLabel || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
