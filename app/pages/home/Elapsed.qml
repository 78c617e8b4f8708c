import QtQuick
import QtQuick.Controls
import TavoVPN

// The running connection time, moved on by the connection's ticker together with the
// traffic figures, so both redraw in one frame. Each character sits in a cell of
// its own, every digit's cell as wide as the widest digit, so the time does not shift
// as digits of unequal widths come and go (Qt 6.4 cannot ask the font for tabular digits).
Item {
    id: elapsed
    required property AppState app
    property real seconds: app.connection.elapsedSeconds
    // Held through a disconnect until the tunnel is really down.
    readonly property bool running: (app.connection.status === Connection.On || app.connection.status === Connection.Disconnecting)
                                     && !isNaN(app.connection.connectedAt.getTime())
    readonly property string text: running ? Format.duration(Math.max(0, seconds) * 1000) : "00:00:00"
    readonly property color color: running ? Theme.pc.text : Theme.pc.muted
    property alias font: sample.font

    readonly property real digitWidth: {
        metrics.font; // measured again when the font changes
        let widest = 0;
        for (const digit of "0123456789")
            widest = Math.max(widest, metrics.advanceWidth(digit));
        return Math.ceil(widest);
    }
    function cellWidth(glyph) {
        metrics.font; // measured again when the font changes
        return glyph >= "0" && glyph <= "9" ? digitWidth : Math.ceil(metrics.advanceWidth(glyph));
    }
    function cellX(index) {
        let x = 0;
        for (let i = 0; i < index; ++i)
            x += cellWidth(text[i]);
        return x;
    }

    implicitWidth: cellX(text.length)
    implicitHeight: sample.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Label {
        id: sample
        visible: false
        text: "0"
        font.pixelSize: 16
    }
    FontMetrics {
        id: metrics
        font: sample.font
    }
    Repeater {
        model: elapsed.text.length
        Label {
            required property int index
            readonly property string glyph: elapsed.text.charAt(index)
            objectName: "elapsedChar" + index
            x: elapsed.cellX(index)
            width: elapsed.cellWidth(glyph)
            text: glyph
            font: sample.font
            color: elapsed.color
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
    }
}
