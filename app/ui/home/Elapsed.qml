import QtQuick
import QtQuick.Controls
import TavoVPN

// The running connection time, redrawn once a second.
Label {
    id: elapsed
    required property AppState app
    property date now: new Date()
    readonly property bool running: app.connection.status === Connection.On && !isNaN(app.connection.connectedAt.getTime())

    text: running ? Format.duration(Math.max(0, now.getTime() - app.connection.connectedAt.getTime()))
                  : "00:00:00"
    font.pixelSize: 16
    horizontalAlignment: Text.AlignHCenter
    color: running ? Theme.pc.text : Theme.pc.muted

    Timer {
        interval: 1000
        repeat: true
        running: elapsed.running
        onTriggered: elapsed.now = new Date()
    }
}
