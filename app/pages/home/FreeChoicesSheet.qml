pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The ways to go on when the free plan stops the user; made fresh at each request and
// destroyed on close. A tapped option runs once the sheet has closed.
Drawer {
    id: sheet
    objectName: "freeChoicesSheet"
    onAboutToShow: Theme.nameSheet(sheet, choices.title) // what a reader says of the sheet
    property AppState app
    property int reason: Connection.Bundle
    // The screen that opened the sheet; the chosen option runs against it.
    property Item context

    edge: Qt.BottomEdge
    width: parent ? parent.width : 400
    height: parent ? Math.min(content.implicitHeight + 48, parent.height - 24) : content.implicitHeight + 48
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    parent: Overlay.overlay
    background: Rectangle { color: Theme.pc.card; radius: 16 }
    onClosed: {
        choices.runChosen();
        sheet.destroy();
    }

    FreeChoicesState {
        id: choices
        app: sheet.app
        reason: sheet.reason
        context: sheet.context
        onPageRequested: (page, properties) => {
            const w = sheet.ApplicationWindow.window;
            if (w && w.openPage)
                w.openPage(page, properties);
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            readonly property int arrowKeys: Qt.Vertical
            y: 24
            width: Math.min(parent.width - 48, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Label {
                objectName: "choicesTitle"
                Layout.fillWidth: true
                text: choices.title
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                color: Theme.pc.text
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "choicesLine"
                Layout.fillWidth: true
                text: choices.line
                textFormat: Text.PlainText
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }
            Repeater {
                model: choices.options
                delegate: ItemDelegate {
                    id: option
                    required property var modelData
                    objectName: "choice" + modelData.kind
                    text: modelData.title
                    Accessible.description: modelData.subtitle
                    focusPolicy: Qt.StrongFocus
                    Layout.fillWidth: true
                    leftPadding: 14
                    rightPadding: 10
                    topPadding: 12
                    bottomPadding: 12
                    background: Rectangle {
                        radius: 14
                        color: option.hovered ? Qt.darker(Theme.pc.field, Theme.dark ? 0.9 : 1.05) : Theme.pc.field
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        Icon { name: option.modelData.icon; color: option.modelData.tint }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData.title
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData.subtitle
                                font.pixelSize: 12
                                color: Theme.pc.muted
                                wrapMode: Text.Wrap
                            }
                        }
                        Icon { name: "chevron_right"; size: 20; color: Theme.pc.muted }
                    }
                    onClicked: {
                        choices.choose(option.modelData.kind);
                        sheet.close();
                    }
                }
            }
            Button {
                objectName: "comeBackTomorrow"
                Layout.alignment: Qt.AlignHCenter
                font.capitalization: Font.MixedCase
                flat: true
                text: qsTr("Come back tomorrow")
                Material.foreground: Theme.brand
                onClicked: sheet.close()
            }
        }
    }
}
