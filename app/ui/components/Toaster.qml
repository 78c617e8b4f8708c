import QtQuick
import QtQuick.Controls
import TavoVPN

// The window's one toaster: a new toast replaces the one showing; they never queue.
// A popup of its own in the window's overlay, stacked above every other popup and its
// dimming, so toasts raised from a sheet or a dialog show over it. It neither takes the
// focus nor closes on outside presses or Escape: those still reach the popups beneath,
// and only a press on the toast itself is its own (it dismisses it).
Popup {
    id: toaster
    property string text: ""
    property bool error: false
    readonly property bool showing: visible

    parent: Overlay.overlay
    z: 100000
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: parent ? Math.min(implicitWidth, parent.width - 48) : implicitWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 24 : 0
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14

    function show(text, error) {
        toaster.text = text;
        toaster.error = error;
        Theme.nameSheet(toaster, text); // its text, also when a reader comes upon it later
        toaster.open();
        timer.restart();
    }

    Connections {
        target: Theme
        function onToastRequested(text, error) { toaster.show(text, error); }
        function onToastDismissed() { toaster.close(); }
    }
    Timer {
        id: timer
        interval: 4000
        onTriggered: toaster.close()
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    background: Rectangle {
        objectName: "toast"
        radius: 6
        color: toaster.error ? Theme.error : (Theme.dark ? "#E6E1E5" : "#313033")
        MouseArea { // a mouse shortcut only: toasts go by themselves and are announced
            anchors.fill: parent
            onClicked: toaster.close()
            Accessible.ignored: true
        }
    }
    contentItem: Label {
        objectName: "toastText"
        text: toaster.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: toaster.error ? "white" : (Theme.dark ? "#1C1B1F" : "#F4EFF4")
    }
}
