import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The account's devices: how many the plan allows, one card a device with its menu to
// rename or remove it. DevicesScreenState loads and acts; this file draws.
Page {
    id: screen
    title: qsTr("Devices") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    DevicesScreenState {
        id: logic
        app: screen.app
        window: screen.hostWindow
        onToast: (text, error) => Theme.toast(text, error)
        onRenameRequested: name => renameDialog.createObject(screen, { name: name }).open()
        onRemoveRequested: (name, text) => removeDialog.createObject(screen, { name: name, text: text }).open()
    }
    readonly property alias logic: logic
    // The plan-limit yellow, darkened on the light theme so that small text stays readable.
    readonly property color warningText: Theme.dark ? Theme.warning : Qt.darker(Theme.warning, 1.45)

    // The window the page stands in, kept for closing the pages after a sign-out.
    property var hostWindow: null
    readonly property var attachedWindow: ApplicationWindow.window
    onAttachedWindowChanged: {
        if (attachedWindow)
            hostWindow = attachedWindow;
    }

    Connections {
        target: logic.guard
        function onPinRequested(error) {
            pinDialog.createObject(screen, { guard: logic.guard, error: error }).open();
        }
    }
    Component {
        id: pinDialog
        ParentalPinDialog {}
    }

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("Back")
                contentItem: Icon { name: "arrow_back" }
                onClicked: screen.StackView.view && screen.StackView.view.pop()
            }
            Label {
                text: qsTr("Devices")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
            }
        }
    }

    StatusArea {
        id: status
        objectName: "devicesStatus"
        anchors.fill: parent
        visible: !logic.loaded
        busy: logic.error === ""
        message: logic.error
        icon: "inbox"
        // Set here: a property named like a handler cannot be bound in place.
        Component.onCompleted: status.onRetry = () => logic.loadFromView()
    }

    Flickable {
        id: list
        objectName: "devicesList"
        anchors.fill: parent
        visible: logic.loaded
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pulled down past the top: load again.
        onDragEnded: {
            if (contentY < -70)
                logic.loadFromView();
        }

        ColumnLayout {
            id: column
            readonly property int arrowKeys: Qt.Vertical
            width: Math.min(list.width - 32, 720)
            x: Math.round((list.width - width) / 2)
            y: 8
            spacing: 10

            Label {
                objectName: "devicesSummary"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                text: logic.summary
                textFormat: Text.PlainText
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }

            Repeater {
                model: logic.devices
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: "device_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: Math.max(72, row.implicitHeight + 24)
                    radius: 16
                    color: Theme.pc.card

                    RowLayout {
                        id: row
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 16
                        anchors.rightMargin: 4
                        spacing: 14
                        Icon {
                            objectName: "deviceIcon"
                            name: card.modelData.icon
                            size: 28
                            color: card.modelData.overLimit ? Theme.warning : Theme.brand
                            Layout.alignment: Qt.AlignVCenter
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "deviceTitle"
                                Layout.fillWidth: true
                                text: card.modelData.title
                                textFormat: Text.PlainText
                                font.bold: true
                                color: Theme.pc.text
                                wrapMode: Text.Wrap
                            }
                            Label {
                                objectName: "deviceSubtitle"
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: card.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: card.modelData.overLimit ? screen.warningText : Theme.pc.muted
                                wrapMode: Text.Wrap
                            }
                        }
                        ToolButton {
                            id: more
                            objectName: "deviceMenuButton"
                            Accessible.name: Format.fill(qsTr("Options for {0}"), [card.modelData.name])
                            contentItem: Icon { name: "more_vert"; color: Theme.pc.muted }
                            onClicked: menu.popup(more, 0, more.height)
                        }
                    }
                    Menu {
                        id: menu
                        objectName: "deviceMenu"
                        background: RaisedCard {
                            implicitWidth: 200
                            implicitHeight: menu.Material.menuItemHeight
                            radius: 3
                            lift: 8
                        }
                        MenuItem {
                            objectName: "renameItem"
                            text: qsTr("Rename")
                            onTriggered: screen.logic.renameFromView(card.modelData)
                        }
                        MenuItem {
                            id: removeItem
                            objectName: "removeItem"
                            text: qsTr("Remove")
                            Material.foreground: Theme.error
                            onTriggered: screen.logic.removeFromView(card.modelData)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: renameDialog
        // Save answers with the field's text; any other way of closing answers nothing.
        Dialog {
            background: RaisedCard {}
            id: dialog
            objectName: "renameDialog"
            property string name
            property bool saved: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent ? parent.width - 40 : 400)
            modal: true
            focus: true
            title: qsTr("Rename device")
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            // Why the name cannot be saved yet; the dialog stays open with it.
            property string problem
            onOpened: field.forceActiveFocus()
            Column {
                width: parent.width
                spacing: 6
                OneLineField {
                    id: field
                    objectName: "nameField"
                    Accessible.name: qsTr("Rename device")
                    Accessible.description: dialog.problem
                    width: parent.width
                    text: dialog.name
                    maximumLength: screen.logic.nameMax
                    onAccepted: dialog.save()
                    onEdited: dialog.problem = ""
                }
                Label {
                    objectName: "nameProblem"
                    width: parent.width
                    visible: dialog.problem !== ""
                    text: dialog.problem
                    color: Theme.error
                    wrapMode: Text.Wrap
                }
            }
            function save() {
                dialog.problem = screen.logic.renameProblem(field.text);
                if (dialog.problem !== "") {
                    Theme.announce(dialog.problem);
                    field.forceActiveFocus();
                    return;
                }
                dialog.saved = true;
                screen.logic.answerRename(field.text);
                dialog.close();
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "renameCancel"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "renameSave"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Save")
                    flat: true
                    onClicked: dialog.save()
                }
            }
            onClosed: {
                if (!dialog.saved)
                    screen.logic.cancelRename();
                dialog.destroy();
            }
        }
    }

    Component {
        id: removeDialog
        // Only "Remove" says yes.
        Dialog {
            background: RaisedCard {}
            id: confirm
            objectName: "removeDialog"
            property string name
            property string text
            property bool yes: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent ? parent.width - 40 : 400)
            modal: true
            focus: true
            title: qsTr("Remove device")
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            Column {
                width: parent.width
                spacing: 8
                Label { // the device's name, as the service has it
                    objectName: "removeName"
                    width: parent.width
                    visible: text !== ""
                    text: confirm.name
                    textFormat: Text.PlainText
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "removeText"
                    width: parent.width
                    text: confirm.text
                    wrapMode: Text.Wrap
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "removeCancel"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: confirm.close()
                }
                Button {
                    objectName: "removeConfirm"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Remove")
                    flat: true
                    Material.foreground: Theme.error
                    onClicked: {
                        confirm.yes = true;
                        confirm.close();
                    }
                }
            }
            onClosed: {
                screen.logic.answerRemove(confirm.yes);
                confirm.destroy();
            }
        }
    }
}
