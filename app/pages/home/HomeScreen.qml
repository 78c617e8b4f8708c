import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The first destination: are we protected, the connect button, the figures and
// the server in use, and the banners that ask for attention.
Page {
    id: home
    title: qsTr("VPN") // what a reader says of the page; the page draws its own heading
    required property AppState app
    property bool embedded: false

    readonly property var status: app.connection.status
    readonly property bool isOn: status === Connection.On
    readonly property bool busy: status === Connection.Connecting || status === Connection.Disconnecting

    // The status line's text and colour.
    readonly property string statusLine: status === Connection.Connecting ? (app.connection.statusText || qsTr("Connecting…"))
                                       : status === Connection.Disconnecting ? (app.connection.statusText || qsTr("Disconnecting…"))
                                       : isOn ? qsTr("Protected") : qsTr("Not protected")
    onStatusLineChanged: Theme.announce(statusLine)
    readonly property color statusColor: busy ? Theme.accent : isOn ? Theme.success : Theme.pc.text

    // The server card: pinned to a server when one is chosen or connected.
    readonly property bool emailBannerShown: app.account.user.present && !app.account.emailVerified
    readonly property bool trialBannerShown: app.account.trial.present && app.account.emailVerified
    readonly property int bannersShown: emailBannerShown + app.appUpdate.present + trialBannerShown
    // A smaller connect button when the column does not fit. The column is measured as it
    // would be with the full-size button, whatever size is shown, so the answer depends on the
    // window alone and shrinking cannot undo itself; set after layout rather than bound.
    property bool compactButton: false
    function fitColumn() {
        const full = column.implicitHeight - connectButton.implicitHeight + connectButton.fullHeight;
        compactButton = full + 40 > list.height;
    }
    readonly property bool pinned: app.servers.chosenServerId !== undefined || isOn
    readonly property var shownServer: isOn && app.connection.connectedServer.valid ? app.connection.connectedServer
                                     : app.servers.target.valid ? app.servers.target : undefined

    readonly property string trialText: Format.fill(qsTr("Try {0} free for {1} days"),
                                                    [app.account.trial.planName, String(app.account.trial.days)])

    background: Rectangle { color: home.embedded ? Theme.pc.card : Theme.pc.bg }

    HomeScreenState {
        id: logic
        objectName: "homeLogic"
        app: home.app
        onToast: (text, error) => Theme.toast(text, error)
        onFreeChoicesRequested: reason => Qt.callLater(home.showFreeChoices, reason)
        onIpChecked: (isProtected, ip, message) => {
            ipDialog.isProtected = isProtected;
            ipDialog.ip = ip;
            ipDialog.message = message;
            ipDialog.open();
        }
    }

    Connections {
        target: logic.guard
        function onPinRequested(error) {
            pinDialog.createObject(home, { guard: logic.guard, error: error }).open();
        }
    }
    Component {
        id: pinDialog
        ParentalPinDialog {}
    }

    function openPage(page, properties) {
        const w = ApplicationWindow.window;
        if (w && w.openPage)
            return w.openPage(page, properties);
        return null;
    }

    // A new sheet for every request; the chosen option runs against this screen.
    function showFreeChoices(reason) {
        const sheet = freeChoicesSheet.createObject(home, { app: home.app, reason: reason, context: home });
        sheet.open();
        return sheet;
    }

    header: ToolBar {
        Material.background: home.embedded ? Theme.pc.card : Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 10
            Image {
                visible: !home.embedded
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                source: "qrc:/TavoVPN/assets/images/logo.png"
                sourceSize: Qt.size(60, 60)
            }
            Label {
                text: "TavoVPN"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                color: Theme.pc.text
            }
            PlanChip {
                objectName: "planChip"
                plan: home.app.account.planName
                visible: home.app.account.signedIn
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "inviteButton"
                Accessible.name: qsTr("Invite friends")
                // Beside the button, not below it, where it would cover a banner's action.
                ToolTip {
                    objectName: "inviteTip"
                    visible: parent.hovered
                    text: qsTr("Invite friends")
                    x: -width - 6
                    y: (parent.height - height) / 2
                }
                contentItem: Icon { name: "card_giftcard"; color: Theme.accent }
                onClicked: home.openPage("RewardsScreen", { app: home.app })
            }
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        property bool refreshing: false
        onHeightChanged: Qt.callLater(home.fitColumn)
        onDragEnded: {
            if (contentY < -70 && !refreshing) {
                refreshing = true;
                home.app.account.qmlRefresh().then(() => list.refreshing = false);
            }
        }

        ColumnLayout {
            id: column
            onImplicitHeightChanged: Qt.callLater(home.fitColumn)
            x: 20
            y: 12
            width: list.width - 40
            spacing: 12

            Banner {
                objectName: "emailBanner"
                Layout.fillWidth: true
                compact: home.bannersShown > 1
                visible: home.emailBannerShown
                tint: Theme.warning
                icon: "mark_email_unread"
                text: qsTr("Confirm your email to use premium servers and pay.")
                actionLabel: qsTr("Confirm")
                onAction: verifySheet.createObject(home, { app: home.app }).open()
            }
            Banner {
                objectName: "updateBanner"
                Layout.fillWidth: true
                compact: home.bannersShown > 1
                visible: home.app.appUpdate.present
                tint: Theme.accent
                icon: "system_update"
                text: Format.fill(qsTr("TavoVPN {0} is available."), [home.app.appUpdate.version])
                actionLabel: qsTr("Update")
                // The address comes from the service: only web pages are opened.
                onAction: Links.open(home.app.appUpdate.url)
            }
            ParentalRequests { // the child's requests, when this device is parent-managed
                objectName: "parentalRequests"
                Layout.fillWidth: true
                app: home.app
            }
            Banner {
                objectName: "trialBanner"
                Layout.fillWidth: true
                compact: home.bannersShown > 1
                visible: home.trialBannerShown
                tint: Theme.accent
                icon: "card_giftcard"
                text: home.trialText
                actionLabel: qsTr("Start")
                busy: logic.trialStarting
                onAction: logic.startTrialFromView()
            }

            Label {
                objectName: "statusLine"
                Layout.fillWidth: true
                Layout.topMargin: 8
                horizontalAlignment: Text.AlignHCenter
                text: home.statusLine
                color: home.statusColor
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.Wrap
            }
            RowLayout { // when traffic stops getting through the tunnel
                objectName: "linkHealth"
                Layout.alignment: Qt.AlignHCenter
                visible: home.isOn && home.app.connection.health !== Connection.Good
                readonly property bool down: home.app.connection.health === Connection.Down
                spacing: 6
                Icon {
                    name: parent.down ? "cloud_off" : "network_check"
                    size: 18
                    color: parent.down ? Theme.error : Theme.warning
                }
                Label {
                    objectName: "linkHealthText"
                    text: parent.down ? qsTr("No connection through the VPN") : qsTr("Connection unstable")
                    color: parent.down ? Theme.error : Theme.warning
                }
                Button {
                    objectName: "reconnectButton"
                    visible: parent.down
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: qsTr("Reconnect")
                    Material.foreground: Theme.brand
                    onClicked: logic.reconnectFromView()
                }
            }
            Elapsed {
                objectName: "elapsed"
                Layout.alignment: Qt.AlignHCenter
                app: home.app
            }
            Row {
                objectName: "minutesLeft"
                Layout.alignment: Qt.AlignHCenter
                visible: home.isOn && !isNaN(home.app.connection.sessionEnd.getTime())
                spacing: 6
                property date now: new Date()
                readonly property color tint: home.app.connection.endingSoon ? Theme.warning : Theme.pc.muted
                Timer {
                    interval: 1000
                    repeat: true
                    running: parent.visible
                    onTriggered: parent.now = new Date()
                }
                Icon { name: "timer"; size: 18; color: parent.tint }
                Label {
                    text: qsTr("Minutes left") + ": " + Format.minutesLeft(parent.now, home.app.connection.sessionEnd)
                    color: parent.tint
                    font.bold: home.app.connection.endingSoon
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                visible: home.isOn && (home.app.account.threatLevel === "ads" || home.app.account.threatLevel === "family")
                spacing: 6
                Icon { name: "block"; size: 18; color: Theme.success }
                Label { text: qsTr("Ads and trackers blocked"); color: Theme.success }
            }
            ParentalBadge {
                objectName: "parentalBadge"
                Layout.alignment: Qt.AlignHCenter
                app: home.app
            }
            ConnectButton {
                id: connectButton
                objectName: "connectButton"
                compact: home.compactButton
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                connected: home.isOn
                busy: home.busy
                Accessible.description: home.statusLine
                label: home.status === Connection.Connecting ? qsTr("Click to cancel")
                     : home.status === Connection.Disconnecting ? qsTr("Disconnecting…")
                     : home.isOn ? qsTr("Click to disconnect") : qsTr("Click to connect")
                onTapped: logic.pressFromView()
            }
            FreeBundleCard {
                objectName: "freeBundleCard"
                Layout.fillWidth: true
                app: home.app
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Stat {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    icon: "arrow_downward"
                    label: qsTr("Download")
                    value: Format.bytes(home.app.connection.rx, home.app.preferences.language)
                    tint: Theme.accent
                }
                Stat {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    icon: "arrow_upward"
                    label: qsTr("Upload")
                    value: Format.bytes(home.app.connection.tx, home.app.preferences.language)
                    tint: Theme.brand
                }
            }
            ServerCard {
                objectName: "serverCard"
                Layout.fillWidth: true
                pinned: home.pinned
                server: home.shownServer
                embedded: home.embedded
                onChange: home.openPage("ServersScreen", { app: home.app, embedded: false })
            }
            Button {
                id: ipCheckButton
                objectName: "ipCheckButton"
                text: qsTr("Check my IP")
                font.capitalization: Font.MixedCase
                Layout.alignment: Qt.AlignHCenter
                flat: true
                enabled: !logic.ipChecking
                contentItem: Row {
                    spacing: 6
                    Item {
                        width: 20
                        height: 20
                        anchors.verticalCenter: parent.verticalCenter
                        Icon { visible: !logic.ipChecking; name: "travel_explore"; size: 20; color: Theme.brand }
                        BusyIndicator {
                            objectName: "ipCheckSpinner"
                            anchors.centerIn: parent
                            width: 28
                            height: 28
                            visible: logic.ipChecking
                            running: visible
                        }
                    }
                    Label { text: ipCheckButton.text; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: logic.ipCheckFromView()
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

    Component {
        id: verifySheet
        VerifyEmailSheet {}
    }
    Component {
        id: freeChoicesSheet
        FreeChoicesSheet {}
    }

    Dialog {
        background: RaisedCard {}
        Material.background: Theme.pc.card
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        id: ipDialog
        property bool isProtected: false
        property string ip: ""
        property string message: ""
        anchors.centerIn: Overlay.overlay
        modal: true
        focus: true
        width: Math.min(400, home.width - 40)
        title: qsTr("Your IP") + ": " + ip
        header: DialogTitle { title: ipDialog.title }
        standardButtons: Dialog.NoButton
        Column {
            width: parent.width
            spacing: 12
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: ipDialog.isProtected ? "verified_user" : "gpp_maybe"
                size: 40
                color: ipDialog.isProtected ? Theme.success : Theme.warning
            }
            Label {
                width: parent.width
                text: ipDialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                text: qsTr("OK")
                flat: true
                onClicked: ipDialog.close()
            }
        }
    }
}
