import QtQuick
import QtQuick.Controls
import QtTest
import TavoVPN

// Keyboard use the window gives every page: Enter presses the focused button, arrows move
// inside a list that asks for them (stopping at its ends and skipping a row's own buttons),
// a control reached by the keyboard scrolls into view, and the ring follows it until the
// mouse is used.
Item {
    id: root
    width: 400
    height: 300
    property int clicked: -1
    property int starred: -1

    KeyboardSupport { id: keyboard }

    Button {
        id: before
        objectName: "before"
        text: "Before"
        height: 40
    }
    Flickable {
        id: list
        y: 40
        width: 400
        height: 220
        clip: true
        contentHeight: rows.height
        Column {
            id: rows
            readonly property int arrowKeys: Qt.Vertical
            width: 400
            Repeater {
                model: 8
                delegate: AbstractButton {
                    id: row
                    required property int index
                    objectName: "row" + index
                    width: 400
                    height: 60
                    text: "Row " + index
                    onClicked: root.clicked = index
                    ToolButton {
                        objectName: "star" + row.index
                        anchors.right: parent.right
                        text: "Star " + row.index
                        onClicked: root.starred = row.index
                    }
                }
            }
        }
    }
    TextField {
        id: field
        objectName: "field"
        y: 260
        placeholderText: "Name"
    }

    Dialog {
        id: dialog
        modal: true
        focus: true
        title: "Why?"
        Column {
            Repeater {
                model: 3
                delegate: RadioButton {
                    required property int index
                    objectName: "choice" + index
                    text: "Choice " + index
                }
            }
        }
        footer: DialogButtonBox {
            Button { objectName: "cancel"; text: "Cancel" }
            Button { objectName: "send"; text: "Send" }
        }
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function init() {
            root.clicked = -1;
            root.starred = -1;
            list.contentY = 0;
            mouseClick(root, 390, 5); // the mouse was used last
        }
        function row(i) { return findChild(rows, "row" + i); }

        function test_enterAndSpacePress_data() {
            return [
                { tag: "Enter", key: Qt.Key_Return },
                { tag: "keypad Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space }
            ];
        }
        function test_enterAndSpacePress(data) {
            row(2).forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.key);
            compare(root.clicked, 2);
            findChild(rows, "star3").forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.key);
            compare(root.starred, 3);
        }

        function test_enterInAFieldIsTheField() {
            field.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
            compare(root.clicked, -1);
            verify(field.activeFocus);
        }

        function test_arrows_data() {
            return [
                { tag: "down to the next row, not the star", from: 2, key: Qt.Key_Down, to: "row3" },
                { tag: "up to the row before", from: 2, key: Qt.Key_Up, to: "row1" },
                { tag: "up at the top stays", from: 0, key: Qt.Key_Up, to: "row0" },
                { tag: "down at the end stays", from: 7, key: Qt.Key_Down, to: "row7" },
                { tag: "sideways is not this list's", from: 2, key: Qt.Key_Right, to: "row2" }
            ];
        }
        function test_arrows(data) {
            row(data.from).forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.key);
            compare(root.Window.activeFocusItem.objectName, data.to);
            compare(root.clicked, -1); // moving does not press
        }

        // Qt lists a dialog's buttons before its content; the first Tab still lands on what
        // reads first, Shift+Tab on what reads last.
        // A dialog opens on its first control in reading order (Qt would start at its buttons),
        // so a reader hears a control, not an unnamed pane.
        function test_dialogOpensOnItsFirstControl() {
            dialog.open();
            tryCompare(dialog, "opened", true);
            tryCompare(root.Window.activeFocusItem, "objectName", "choice0");
            keyClick(Qt.Key_Tab);
            compare(root.Window.activeFocusItem.objectName, "choice1");
            dialog.close();
            tryCompare(dialog, "visible", false);
        }

        function test_tabRevealsAndTheRingFollows() {
            compare(keyboard.focusItem, null);
            row(6).forceActiveFocus(Qt.MouseFocusReason);
            keyClick(Qt.Key_Tab); // to row 6's star, then on
            keyClick(Qt.Key_Tab);
            const focused = root.Window.activeFocusItem;
            compare(focused.objectName, "row7");
            // Scrolled so that the row shows whole.
            const top = focused.mapToItem(list, 0, 0).y;
            verify(top >= 0 && top + focused.height <= list.height, "row at " + top);
            verify(list.contentY > 0);
            compare(keyboard.focusItem, focused);
            tryVerify(() => {
                const at = focused.mapToItem(null, 0, 0);
                return Math.abs(keyboard.focusRect.y - at.y) < 1 && keyboard.focusRect.height === focused.height;
            });
            mousePress(root, 390, 5);
            mouseRelease(root, 390, 5);
            compare(keyboard.focusItem, null); // no ring after the mouse
        }
    }
}
