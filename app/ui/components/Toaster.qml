import QtQuick
import QtQuick.Controls
import TavoVPN

// The window's one toaster: a new toast replaces the one showing; they never queue.
Item {
    id: toaster
    anchors.fill: parent
    property string text: ""
    property bool error: false
    property bool showing: false
    z: 1000

    function show(text, error) {
        toaster.showing = false;
        toaster.text = text;
        toaster.error = error;
        toaster.showing = true;
        timer.restart();
    }

    Connections {
        target: Theme
        function onToastRequested(text, error) { toaster.show(text, error); }
    }
    Timer {
        id: timer
        interval: 4000
        onTriggered: toaster.showing = false
    }
    Rectangle {
        id: bubble
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(label.implicitWidth + 32, parent.width - 48)
        height: label.implicitHeight + 28
        radius: 6
        color: toaster.error ? Theme.error : (Theme.dark ? "#E6E1E5" : "#313033")
        opacity: toaster.showing ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Label {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, toaster.width - 80)
            text: toaster.text
            wrapMode: Text.Wrap
            color: toaster.error ? "white" : (Theme.dark ? "#1C1B1F" : "#F4EFF4")
        }
        MouseArea {
            anchors.fill: parent
            onClicked: toaster.showing = false
        }
    }
}
