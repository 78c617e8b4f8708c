import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The server list: automatic choice, favourites, recent and all servers, with search.
Page {
    id: screen
    title: qsTr("Servers") // what a reader says of the page; the page draws its own heading
    required property AppState app
    property bool embedded: true

    background: Rectangle { color: screen.embedded ? Theme.pc.card : Theme.pc.bg }

    ServersScreenState {
        id: picker
        app: screen.app
        embedded: screen.embedded
        onToast: (text, error) => Theme.toast(text, error)
        onPageRequested: (page, properties) => {
            const w = screen.ApplicationWindow.window;
            if (w && w.openPage)
                w.openPage(page, Object.assign({ app: screen.app }, properties));
        }
        onCloseRequested: {
            const view = screen.StackView.view;
            if (view)
                view.pop();
        }
        onUpgradeRequested: (title, text) => {
            upgradeDialog.title = title;
            upgradeDialog.text = text;
            upgradeDialog.open();
        }
    }

    header: ToolBar {
        Material.background: screen.embedded ? Theme.pc.card : Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.embedded ? 16 : 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("Back")
                visible: !screen.embedded
                contentItem: Icon { name: "arrow_back" }
                onClicked: screen.StackView.view && screen.StackView.view.pop()
            }
            Label {
                text: qsTr("Servers")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
            }
        }
    }

    component Heading: Label {
        property string title
        text: title.toUpperCase()
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1
        color: Theme.pc.muted
        topPadding: 16
        bottomPadding: 8
        leftPadding: 4
        rightPadding: 4
    }

    // One of the servers to choose from: a reader hears a radio button and whether it is chosen.
    component Tile: T.RadioButton {
        id: tile
        required property var modelData
        readonly property var server: modelData
        readonly property bool chosen: screen.app.servers.chosenServerId !== undefined
                                       && screen.app.servers.chosenServerId === server.id
        width: parent ? parent.width : 0
        implicitHeight: 64
        leftPadding: 14
        rightPadding: 4
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: tile.server.name
        readonly property string subtitle: tile.server.ready
                                           ? [tile.server.latency + " ms", tile.server.load + "%"]
                                                 .concat(tile.server.tier !== "free" ? [qsTr("Premium")] : []).join(" · ")
                                           : qsTr("Coming soon")
        Accessible.description: tile.subtitle
        checked: tile.chosen
        autoExclusive: false
        onClicked: {
            picker.pickFromView(tile.server);
            tile.checked = Qt.binding(() => tile.chosen); // a click toggled it
        }
        background: Rectangle {
            radius: 16
            color: screen.embedded ? Theme.pc.bg : Theme.pc.card
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }

        contentItem: RowLayout {
            spacing: 12
            CountryFlag {
                server: tile.server
                size: 36
            }
            Column {
                Layout.fillWidth: true
                Label {
                    width: parent.width
                    text: tile.server.name
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    color: tile.server.usable ? Theme.pc.text : Theme.pc.muted
                }
                Label {
                    objectName: "tileSubtitle"
                    width: parent.width
                    font.pixelSize: 12
                    color: Theme.pc.muted
                    elide: Text.ElideRight
                    text: tile.subtitle
                }
            }
            Icon {
                objectName: "padlock"
                visible: tile.server.online && tile.server.ready && !tile.server.allowed
                name: "lock"
                size: 20
                color: Theme.warning
            }
            Icon {
                visible: tile.chosen
                name: "check_circle"
                size: 22
                color: Theme.success
            }
            ToolButton {
                objectName: "favouriteButton"
                Accessible.name: tile.server.favorite
                                 ? Format.fill(qsTr("Remove {0} from favourites"), [tile.server.name])
                                 : Format.fill(qsTr("Add {0} to favourites"), [tile.server.name])
                contentItem: Icon {
                    name: tile.server.favorite ? "star" : "star_border"
                    color: tile.server.favorite ? Theme.warning : Theme.pc.muted
                }
                onClicked: screen.app.servers.qmlToggleFavorite(tile.server.id)
            }
        }
    }

    Flickable {
        id: list
        objectName: "serverList"
        anchors.fill: parent
        clip: true // scrolled rows stay below the heading
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        property bool refreshing: false
        onDragEnded: {
            if (contentY < -70 && !refreshing) {
                refreshing = true;
                screen.app.account.qmlRefresh().then(() => list.refreshing = false);
            }
        }

        Column {
            id: column
            readonly property int arrowKeys: Qt.Vertical
            x: 16
            y: 8
            width: list.width - 32
            spacing: 8

            OneLineField {
                objectName: "searchField"
                Accessible.name: placeholderText
                width: parent.width
                placeholderText: qsTr("Search country or city")
                leftPadding: 44
                rightPadding: picker.search === "" ? 12 : 44
                text: picker.search
                onEdited: typed => picker.search = typed
                Icon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 22
                    color: Theme.pc.muted
                }
                ToolButton {
                    objectName: "clearSearch"
                    visible: picker.search !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Icon { name: "close"; size: 20; color: Theme.pc.muted }
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Clear search")
                    Accessible.name: qsTr("Clear search")
                    onClicked: picker.search = ""
                }
                background: Rectangle {
                    implicitHeight: 50
                    radius: 12
                    color: screen.embedded ? Theme.pc.bg : Theme.pc.field
                }
            }
            T.RadioButton {
                id: automatic
                objectName: "automaticCard"
                visible: picker.search === ""
                width: parent.width
                implicitHeight: 64
                leftPadding: 14
                rightPadding: 14
                focusPolicy: Qt.StrongFocus
                text: qsTr("Fastest server")
                Accessible.description: qsTr("Picks the best server for you")
                checked: screen.app.servers.chosenServerId === undefined
                autoExclusive: false
                onClicked: {
                    picker.pickFromView(undefined);
                    automatic.checked = Qt.binding(() => screen.app.servers.chosenServerId === undefined);
                }
                background: Rectangle {
                    radius: 16
                    color: screen.embedded ? Theme.pc.bg : Theme.pc.card
                }
                contentItem: RowLayout {
                    spacing: 12
                    // The icon font's bolt, not the emoji: a colour-emoji font costs memory and a
                    // fallback search before the first frame.
                    Icon { name: "bolt"; size: 30; color: Theme.warning }
                    Column {
                        Layout.fillWidth: true
                        Label { text: automatic.text; font.weight: Font.DemiBold; color: Theme.pc.text }
                        Label { text: automatic.Accessible.description; color: Theme.pc.muted; font.pixelSize: 12 }
                    }
                    Icon {
                        visible: screen.app.servers.chosenServerId === undefined
                        name: "check_circle"
                        size: 22
                        color: Theme.success
                    }
                }
            }
            Heading {
                visible: picker.favourites.length > 0
                title: qsTr("Favourites")
            }
            Repeater {
                model: picker.favourites
                delegate: Tile {}
            }
            Heading {
                visible: picker.recent.length > 0 && picker.search === ""
                title: qsTr("Recent")
            }
            Repeater {
                model: picker.search === "" ? picker.recent : []
                delegate: Tile {}
            }
            Heading {
                visible: picker.matches.length > 0 || picker.search === ""
                title: qsTr("All servers")
            }
            Column { // a search that found nothing says so, and offers the way back
                objectName: "noMatch"
                visible: picker.search !== "" && picker.matches.length === 0
                width: parent.width
                topPadding: 24
                spacing: 8
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("No server matches your search.")
                    color: Theme.pc.muted
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.capitalization: Font.MixedCase
                    flat: true
                    text: qsTr("Clear search")
                    Material.foreground: Theme.brand
                    onClicked: picker.search = ""
                }
            }
            Repeater {
                objectName: "allServers"
                model: picker.matches
                delegate: Tile {}
            }
        }
    }

    BusyIndicator { // pull to refresh
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        width: 36
        height: 36
        visible: list.refreshing || list.contentY < -20
        running: visible
    }

    Dialog {
        background: RaisedCard {}
        Material.background: Theme.pc.card
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        id: upgradeDialog
        header: DialogTitle { title: upgradeDialog.title }
        property string text
        property bool upgrade: false
        onAboutToShow: upgrade = false
        anchors.centerIn: Overlay.overlay
        modal: true
        focus: true
        width: Math.min(420, screen.width - 40)
        Label {
            width: parent.width
            text: upgradeDialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                text: qsTr("Cancel")
                flat: true
                onClicked: upgradeDialog.close()
            }
            Button {
                font.capitalization: Font.MixedCase
                text: qsTr("Upgrade")
                flat: true
                onClicked: {
                    upgradeDialog.upgrade = true;
                    upgradeDialog.close();
                }
            }
        }
        // Any way of closing answers; only "Upgrade" says yes.
        onClosed: picker.answerUpgrade(upgrade)
    }
}
