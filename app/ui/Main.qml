import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavoVPN

// The root view: splash while starting, then sign-in or the shell. Pages that the
// screens open cover the whole window, the sidebar included.
ApplicationWindow {
    id: window
    required property AppState app
    property alias pages: pages

    title: "TavoVPN"
    visible: false // the host sizes and places it, and shows it with its first frame
    color: Theme.pc.bg

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.pc.bg
    Material.foreground: Theme.pc.text

    // Hidden or minimised, the client keeps only the work a session end needs.
    onVisibilityChanged: app.setWindowShown(visibility !== Window.Hidden && visibility !== Window.Minimized)

    Binding {
        target: Theme
        property: "mode"
        value: window.app.preferences.themeMode
    }

    // Pushes the page named `page` ("PlansScreen") over everything.
    function openPage(page, properties) {
        return pages.openPage(page, properties);
    }

    // Back to the bottom screen, closing every pushed page.
    function closePages() {
        pages.pop(null);
    }

    // A session that ends (signed out here, or ended by the service while a page or a sheet
    // was open) leaves nothing of the account on screen: every pushed page goes at once, and
    // with it the sheets and dialogs it opened.
    Connections {
        target: window.app
        function onFirstScreenChanged() {
            if (window.app.firstScreen === AppState.SignIn && pages.depth > 1)
                pages.pop(null, StackView.Immediate);
        }
    }

    PageStack {
        id: pages
        anchors.fill: parent
        focus: true
        initialItem: Root {
            app: window.app
        }
    }

    LinkFallback {}
    Toaster {}

    // Keyboard use across every page, and the ring round the control it reached.
    KeyboardSupport {
        id: keyboard
    }
    Rectangle {
        objectName: "focusRing"
        parent: Overlay.overlay
        z: 1000000 // over sheets, dialogs and toasts
        visible: keyboard.focusItem !== null && keyboard.focusRect.width > 0
        x: keyboard.focusRect.x - 3
        y: keyboard.focusRect.y - 3
        width: keyboard.focusRect.width + 6
        height: keyboard.focusRect.height + 6
        radius: keyboard.focusRadius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.dark ? "#D0BCFF" : Theme.brand
        Accessible.ignored: true
        Rectangle { // a contrasting inner line keeps the ring seen on any background
            anchors.fill: parent
            anchors.margins: 2
            radius: Math.max(0, parent.radius - 2)
            color: "transparent"
            border.width: 1
            border.color: Theme.dark ? "#1C1B1F" : "white"
        }
    }

    // Status changes and toasts, said by the screen reader.
    Announcer {
        id: voice
        objectName: "announcer"
        width: 1
        height: 1
        Accessible.role: Accessible.Notification
        Accessible.name: voice.text
        Connections {
            target: Theme
            function onAnnounceRequested(text) { voice.announce(text); }
            function onToastRequested(text, error) { voice.announce(text); }
        }
    }
}
