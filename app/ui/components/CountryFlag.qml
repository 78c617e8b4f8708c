import QtQuick
import TavoVPN

// A server's flag picture, or its flag as text when there is no picture for it.
Item {
    id: root
    property var server: null
    property real size: 24

    readonly property string code: root.server ? root.server.code : ""
    readonly property bool wantsPicture: /^[a-z]{2}$/.test(root.code)
    readonly property bool showsPicture: picture.loaded && root.wantsPicture
    readonly property string fallback: root.server ? root.server.flag : "🌐"

    implicitWidth: size
    implicitHeight: size

    RoundedPicture {
        id: picture
        anchors.fill: parent
        visible: root.showsPicture
        radius: 4
        path: root.wantsPicture ? ":/TavoVPN/assets/flags/" + root.code + ".png" : ""
    }
    Text {
        objectName: "flagText"
        Accessible.ignored: true // the place's name beside it says it
        anchors.centerIn: parent
        visible: !root.showsPicture
        // Empty while the picture shows: an emoji flag makes the font system look through its
        // fallback fonts, for every row.
        text: root.showsPicture ? "" : root.fallback
        font.family: "Noto Color Emoji"
        font.pixelSize: root.size * 0.8
        color: Theme.pc.text
    }
}
