import QtQuick
import QtQuick.Controls
import TavoVPN

// The root view: splash while starting, then sign-in or the shell.
ApplicationWindow {
    id: window
    required property AppState app

    title: "TavoVPN"
    width: 1040
    height: 760
    minimumWidth: 900
    minimumHeight: 640
    visible: true
    color: "#0B1220"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "TavoVPN"
            color: "white"
            font.pixelSize: 32
            font.bold: true
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: window.app.firstScreen === "splash"
            running: visible
        }
        Label {
            objectName: "stateLine"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: window.app.firstScreen !== "splash"
            color: "white"
            text: window.app.signedIn ? (window.app.user.email || "") + " · " + window.app.planName : "—"
        }
    }
}
