import QtQuick
import TavoVPN

// A piece of a screen that comes with later work (a screen file of this module):
// loaded with the state once its file is there, nothing until then.
Loader {
    id: piece
    property url file
    property AppState app
    property bool wanted: true

    function reload() {
        if (piece.wanted && piece.app && Pages.exists(piece.file))
            piece.setSource(piece.file, { app: piece.app });
        else
            piece.source = "";
    }
    onWantedChanged: reload()
    onAppChanged: reload()
    Component.onCompleted: reload()
}
