import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// A new ticket: topic, subject and description. It closes with `finished(true)` once the
// ticket is made; going back closes it without a result.
Page {
    id: screen
    title: qsTr("New ticket") // what a reader says of the page; the page draws its own heading
    required property AppState app
    property var categories
    signal finished(bool created)

    background: Rectangle { color: Theme.pc.bg }

    NewTicketState {
        id: logic
        objectName: "newTicketState"
        app: screen.app
        categories: screen.categories
        onToast: (text, error) => Theme.toast(text, error)
        onCreated: {
            screen.finished(true);
            const view = screen.StackView.view;
            if (view)
                view.pop();
        }
    }

    header: PageBar {
        title: qsTr("New ticket")
        onBack: screen.StackView.view && screen.StackView.view.pop()
    }

    component FieldLabel: Label {
        Layout.topMargin: 10
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.pc.muted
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
            width: Math.min(list.width - 32, 640)
            x: (list.width - width) / 2
            y: 12
            spacing: 6

            FieldLabel { text: qsTr("Topic") }
            ChoiceBox {
                id: topic
                objectName: "topicChoice"
                Layout.fillWidth: true
                model: logic.options
                textRole: "label"
                valueRole: "key"
                currentIndex: logic.shownIndex
                onActivated: index => logic.choose(logic.options[index].key)
            }

            FieldLabel { text: qsTr("Subject") }
            OneLineField {
                objectName: "subjectField"
                Accessible.name: qsTr("Subject")
                Layout.fillWidth: true
                text: logic.subject
                onEdited: typed => logic.subject = typed
            }

            FieldLabel { text: qsTr("Describe the problem") }
            ScrollView {
                id: describeScroll
                Layout.fillWidth: true
                // Five to ten lines.
                Layout.preferredHeight: Math.min(Math.max(describe.implicitHeight,
                                                          describe.topPadding + describe.bottomPadding + 5 * metrics.lineSpacing),
                                                 describe.topPadding + describe.bottomPadding + 10 * metrics.lineSpacing)
                TextArea {
                    id: describe
                    objectName: "descriptionField"
                    Accessible.name: qsTr("Describe the problem")
                    text: logic.description
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    verticalAlignment: TextEdit.AlignTop
                    onTextChanged: {
                        if (text !== logic.description)
                            logic.description = text;
                    }
                }
            }
            FontMetrics {
                id: metrics
                font: describe.font
            }

            FilledButton {
                objectName: "sendTicketButton"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: qsTr("Send")
                enabled: !logic.sending
                busy: logic.sending
                onClicked: logic.sendFromView()
            }
        }
    }
}
