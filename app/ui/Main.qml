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

    // Pushes the page made from `url` (a file of this module) over everything.
    function openPage(url, properties) {
        const component = Qt.createComponent(url);
        if (component.status !== Component.Ready) {
            console.warn("page not available:", url, component.errorString());
            return null;
        }
        return pages.push(component, properties || {});
    }

    // Back to the bottom screen, closing every pushed page.
    function closePages() {
        pages.pop(null);
    }

    StackView {
        id: pages
        anchors.fill: parent
        initialItem: Root {
            app: window.app
        }
    }

    LinkFallback {}
    Toaster {}
}
