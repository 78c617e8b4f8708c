import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The frame of the link and number checks: a title bar, an intro, the field, the Check
// button and, once answered, the verdict card in the verdict's colour; the pages fill the card.
Page {
    id: page
    title: page.pageTitle // what a reader says of the page; the page draws its own heading
    required property AppState app
    property alias kind: logic.kind
    property string pageTitle
    property string intro
    property string fieldLabel
    property string hint
    property string fieldIcon
    property int keyboard: Qt.ImhNone
    default property alias cardContent: cardColumn.data
    // What a page shows under its card.
    property alias below: belowColumn.data
    readonly property alias logic: logic
    readonly property color toneColor: logic.tone === CheckScreenState.Danger ? Theme.error
                                     : logic.tone === CheckScreenState.Caution ? Theme.warning
                                     : Theme.success
    // The same, darkened on the light theme so that text in it stays readable.
    readonly property color toneText: Theme.dark ? toneColor : Qt.darker(toneColor, 1.4)

    background: Rectangle { color: Theme.pc.bg }

    // The field is what the page is for: it takes the focus as the page opens, whether by
    // the mouse or the keyboard (which would otherwise stay on the hub's entry, now hidden).
    function focusField() { field.forceActiveFocus(); }
    StackView.onActivating: focusField()
    StackView.onActivated: focusField()

    CheckScreenState {
        id: logic
        app: page.app
        input: field.text
        onToast: (text, error) => Theme.toast(text, error)
        onAnswerChanged: if (logic.answered) Theme.announce(logic.headline)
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
                onClicked: page.StackView.view && page.StackView.view.pop()
            }
            Label {
                text: page.pageTitle
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(list.width - 32, 560)
            x: Math.round((list.width - width) / 2)
            y: 8
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: page.intro
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: page.fieldLabel
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.pc.text
            }
            OneLineField {
                id: field
                objectName: "checkField"
                Layout.fillWidth: true
                Accessible.name: page.fieldLabel
                placeholderText: page.hint
                inputMethodHints: page.keyboard | Qt.ImhNoPredictiveText
                leftPadding: 48
                rightPadding: 14
                // The keyboard's submit key checks too, even while a check runs.
                onAccepted: logic.checkFromView()
                Icon {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: page.fieldIcon
                    size: 22
                    color: Theme.pc.muted
                }
                background: Rectangle {
                    implicitHeight: 54
                    radius: 12
                    color: Theme.pc.field
                }
            }
            FilledButton {
                objectName: "checkButton"
                Layout.fillWidth: true
                text: qsTr("Check")
                enabled: !logic.checking
                busy: logic.checking
                onClicked: logic.checkFromView()
            }

            Rectangle {
                id: card
                objectName: "verdictCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: logic.answered
                implicitHeight: cardColumn.implicitHeight + 40
                radius: 16
                color: Qt.rgba(page.toneColor.r, page.toneColor.g, page.toneColor.b, 0.12)
                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 8
                }
            }
            ColumnLayout {
                id: belowColumn
                Layout.fillWidth: true
                spacing: 8
            }
        }
    }
}
