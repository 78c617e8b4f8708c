import QtQuick
import TavoVPN

// The bottom screen: the splash while starting, then sign-in or the shell.
Item {
    id: root
    required property AppState app

    Loader {
        id: screen
        objectName: "rootScreen"
        anchors.fill: parent
        sourceComponent: root.app.firstScreen === AppState.Splash ? splash
                       : root.app.firstScreen === AppState.SignIn ? signIn : shell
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
