import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The message input row at the foot of a conversation: a field growing from one to four
// lines and a send button. Enter sends, Shift+Enter starts a new line, Tab moves on.
Rectangle {
    id: composer
    property string text
    property bool sending: false
    property string hint
    signal edited(string text)
    signal send

    color: Theme.pc.bg
    implicitHeight: row.implicitHeight + 20

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            // One line at least, four at most; beyond that the field scrolls.
            Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, 48),
                                             field.topPadding + field.bottomPadding
                                             + 4 * fontMetrics.lineSpacing)
            background: Rectangle {
                radius: 16
                color: Theme.pc.field
            }
            TextArea {
                id: field
                objectName: "composerField"
                Accessible.name: placeholderText
                text: composer.text
                placeholderText: composer.hint
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                leftPadding: 14
                rightPadding: 14
                topPadding: 13
                bottomPadding: 13
                background: null
                color: Theme.pc.text
                onTextChanged: {
                    if (text !== composer.text)
                        composer.edited(text);
                }
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return;
                    // A word still being composed by an input method takes its Enter.
                    if (field.inputMethodComposing)
                        return;
                    event.accepted = true;
                    if (event.modifiers & Qt.ShiftModifier)
                        field.insert(field.cursorPosition, "\n");
                    else if (sendButton.enabled)
                        composer.send();
                }
                // Tab leaves the field, as in any other one; a message has no use for tabs.
                Keys.onTabPressed: event => {
                    const next = field.nextItemInFocusChain(true);
                    if (next)
                        next.forceActiveFocus(Qt.TabFocusReason);
                }
                Keys.onBacktabPressed: event => {
                    const previous = field.nextItemInFocusChain(false);
                    if (previous)
                        previous.forceActiveFocus(Qt.BacktabFocusReason);
                }
            }
        }
        FontMetrics {
            id: fontMetrics
            font: field.font
        }
        RoundButton {
            id: sendButton
            objectName: "sendButton"
            Layout.alignment: Qt.AlignBottom
            implicitWidth: 48
            implicitHeight: 48
            enabled: !composer.sending
            Accessible.name: qsTr("Send")
            onClicked: composer.send()
            background: Rectangle {
                radius: width / 2
                color: Theme.brand
                opacity: sendButton.enabled ? 1 : 0.6
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    visible: !composer.sending
                    name: "send"
                    size: 22
                    color: "white"
                }
                BusyIndicator {
                    objectName: "sendingSpinner"
                    anchors.centerIn: parent
                    visible: composer.sending
                    running: visible
                    width: 24
                    height: 24
                    Material.accent: "white"
                }
            }
        }
    }
}
