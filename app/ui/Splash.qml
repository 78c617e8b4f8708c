import QtQuick
import TavoVPN

// The start-up page: the logo, nothing else.
Rectangle {
    color: Theme.pc.bg
    Image {
        anchors.centerIn: parent
        width: 96
        height: 96
        source: "qrc:/TavoVPN/assets/images/logo.png"
        sourceSize: Qt.size(192, 192)
        smooth: true
    }
}
