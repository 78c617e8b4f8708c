import QtQuick
import TavoVPN

// The bottom screen, chosen again at every notification of the state.
Item {
    id: root
    required property AppState app

    Loader {
        id: screen
        objectName: "rootScreen"
        anchors.fill: parent
        sourceComponent: root.app.firstScreen === "splash" ? splash
                       : root.app.firstScreen === "signIn" ? signIn : shell
    }
    Component {
        id: splash
        Splash {}
    }
    Component {
        id: signIn
        SignInScreen {
            app: root.app
        }
    }
    Component {
        id: shell
        Shell {
            app: root.app
        }
    }
}
