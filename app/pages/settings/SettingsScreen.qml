import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The account page: who is signed in and on which plan, the account's other pages,
// protection, language, appearance, auto-connect, the kill switch, the web site,
// sign-out and the version. It draws from the app state; SettingsScreenState acts.
Page {
    id: settings
    title: qsTr("Account") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    SettingsScreenState {
        id: logic
        app: settings.app
        onToast: (text, error) => Theme.toast(text, error)
        onPageRequested: (page, properties) => settings.go(page, properties)
        onOpenUrl: url => Links.open(url)
        onSignOutConfirmRequested: signOutDialog.createObject(settings).open()
        window: settings.hostWindow
    }

    // The window the page stands in, kept: signing out takes the shell, and this page
    // with it, out of the window before the pages above it are closed.
    property var hostWindow: null
    readonly property var attachedWindow: ApplicationWindow.window
    onAttachedWindowChanged: {
        if (attachedWindow)
            hostWindow = attachedWindow;
    }

    Connections {
        target: logic.guard
        function onPinRequested(error) {
            pinDialog.createObject(settings, { guard: logic.guard, error: error }).open();
        }
    }
    Component {
        id: pinDialog
        ParentalPinDialog {}
    }

    // Pushes a page of this module over the window.
    function go(page, properties) {
        const w = ApplicationWindow.window;
        if (!w || !w.openPage)
            return null;
        const all = Object.assign({ app: settings.app }, properties || {});
        return w.openPage(page, all);
    }

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: qsTr("Account")
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.pc.text
        }
    }

    // A group of rows on the card colour.
    component Card: Rectangle {
        default property alias rows: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight
        radius: 16
        color: Theme.pc.card
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
        }
    }

    component Heading: SectionTitle {
        Layout.topMargin: 12
        Layout.leftMargin: 4
    }

    // One row of a card: an icon, a title over an optional subtitle, and what ends it.
    component SettingRow: ItemDelegate {
        id: row
        property string iconName
        property color iconColor: Theme.pc.muted
        property string title
        property string subtitle
        property color titleColor: Theme.pc.text
        property bool bold: false
        property string trailing: "" // an icon name at the end, if any
        default property alias end: body.end
        text: title
        Accessible.description: subtitle
        focusPolicy: Qt.StrongFocus
        Layout.fillWidth: true
        implicitHeight: Math.max(60, body.implicitHeight + 20)
        contentItem: Item {}
        background: RowShade { row: row }
        RowBody { id: body; row: row }
    }
    // A row that is one of a few choices: a reader hears a radio button and whether it is chosen.
    component ChoiceRow: T.RadioButton {
        id: choice
        property string iconName
        property color iconColor: Theme.pc.muted
        property string title
        property string subtitle
        property color titleColor: Theme.pc.text
        property bool bold: false
        property string trailing: ""
        default property alias end: body.end
        text: title
        Accessible.description: subtitle
        focusPolicy: Qt.StrongFocus
        autoExclusive: false
        Layout.fillWidth: true
        implicitHeight: Math.max(60, body.implicitHeight + 20)
        contentItem: Item {}
        background: RowShade { row: choice }
        RowBody { id: body; row: choice }
    }
    // Inset and rounded, so the press shade stays inside the card's rounded corners.
    component RowShade: Rectangle {
        required property T.AbstractButton row
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b,
                       row.down ? 0.18 : row.hovered || row.visualFocus ? 0.10 : 0)
    }
    component RowBody: RowLayout {
        id: content
        required property T.AbstractButton row
        property alias end: endSlot.data
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        Icon {
            name: content.row.iconName
            color: content.row.iconColor
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: content.row.title
                textFormat: Text.PlainText
                font.weight: content.row.bold ? Font.Bold : Font.Medium
                color: content.row.titleColor
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: content.row.subtitle !== ""
                text: content.row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: endSlot
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
        Icon {
            visible: content.row.trailing !== ""
            name: content.row.trailing
            size: 20
            color: Theme.pc.muted
            Layout.alignment: Qt.AlignVCenter
        }
    }

    component Segmented: Rectangle {
        id: seg
        property var options: [] // { value, label, icon }
        property string current
        signal chosen(string value)
        Layout.fillWidth: true
        implicitHeight: 44
        radius: 22
        color: "transparent"
        border.color: Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.5)
        border.width: 1
        clip: true
        RowLayout {
            readonly property int arrowKeys: Qt.Horizontal
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0
            Repeater {
                model: seg.options
                delegate: T.RadioButton {
                    id: option
                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.value === seg.current
                    objectName: "segment_" + modelData.value
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: modelData.label
                    checked: selected
                    autoExclusive: false
                    onClicked: {
                        if (!option.selected)
                            seg.chosen(modelData.value);
                        option.checked = Qt.binding(() => option.selected); // a click toggled it
                    }
                    background: Rectangle {
                        radius: option.index === 0 || option.index === seg.options.length - 1 ? 21 : 0
                        // Opaque shades on the page colour: the squared-off halves below
                        // overlap the rounded end and must not add up.
                        color: option.selected ? Qt.tint(Theme.pc.bg, Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.22))
                                               : option.hovered ? Qt.tint(Theme.pc.bg, Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.12))
                                               : "transparent"
                        // Square off the inner corners of the end segments.
                        Rectangle {
                            visible: option.index === 0 && seg.options.length > 1
                            anchors.right: parent.right
                            width: parent.width / 2
                            height: parent.height
                            color: parent.color
                        }
                        Rectangle {
                            visible: option.index === seg.options.length - 1 && seg.options.length > 1
                            anchors.left: parent.left
                            width: parent.width / 2
                            height: parent.height
                            color: parent.color
                        }
                        Rectangle {
                            visible: option.index > 0
                            width: 1
                            height: parent.height
                            color: seg.border.color
                        }
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            Icon {
                                visible: option.selected || (option.modelData.icon || "") !== ""
                                name: option.selected ? "check" : (option.modelData.icon || "")
                                size: 18
                                color: Theme.pc.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                text: option.modelData.label
                                font.weight: Font.Medium
                                color: Theme.pc.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            readonly property int arrowKeys: Qt.Vertical
            x: 16
            y: 4
            width: list.width - 32
            spacing: 10

            Heading { title: qsTr("Account") }
            Card {
                SettingRow {
                    objectName: "accountRow"
                    iconName: "account_circle"
                    iconColor: Theme.brand
                    title: settings.app.account.user.name
                    subtitle: settings.app.account.user.email
                    bold: true
                    // Information only: no press feedback, no Tab stop, read as text.
                    background: Item {}
                    focusPolicy: Qt.NoFocus
                    enabled: false
                    Accessible.role: Accessible.StaticText
                }
                SettingRow {
                    objectName: "planRow"
                    iconName: "workspace_premium"
                    iconColor: Theme.warning
                    title: logic.planTitle
                    subtitle: logic.planSubtitle
                    trailing: "chevron_right"
                    onClicked: logic.openPlans()
                }
            }

            Card {
                Layout.topMargin: 6
                SettingRow {
                    iconName: "payments"
                    title: qsTr("Plans and payment")
                    trailing: "chevron_right"
                    onClicked: logic.openPlans()
                }
                SettingRow {
                    objectName: "devicesRow"
                    iconName: "devices"
                    title: qsTr("Devices")
                    trailing: "chevron_right"
                    onClicked: settings.go("DevicesScreen", {})
                }
                SettingRow {
                    objectName: "rewardsRow"
                    iconName: "card_giftcard"
                    title: qsTr("Invite friends")
                    trailing: "chevron_right"
                    onClicked: settings.go("RewardsScreen", {})
                }
                SettingRow {
                    iconName: "support_agent"
                    title: qsTr("Help and support")
                    trailing: "chevron_right"
                    onClicked: settings.go("SupportScreen", {})
                }
            }

            Heading { title: qsTr("Protection") }
            Card {
                Repeater {
                    model: logic.threatRows
                    delegate: ChoiceRow {
                        id: level
                        required property var modelData
                        readonly property bool selected: modelData.value === settings.app.account.threatLevel
                        objectName: "threat_" + modelData.value
                        iconName: modelData.locked ? "lock"
                            : modelData.value === "off" ? "remove_moderator"
                            : modelData.value === "malware" ? "security"
                            : modelData.value === "ads" ? "block" : "family_restroom"
                        iconColor: modelData.locked ? Theme.warning : level.selected ? Theme.brand : Theme.pc.muted
                        title: modelData.title
                        subtitle: modelData.subtitle
                        checked: level.selected
                        onClicked: {
                            logic.chooseThreatFromView(modelData.value);
                            level.checked = Qt.binding(() => level.selected); // a click toggled it
                        }
                        // The radio mark.
                        Rectangle {
                            width: 20
                            height: 20
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: level.selected ? Theme.brand : Theme.pc.muted
                            Rectangle {
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 5
                                visible: level.selected
                                color: Theme.brand
                            }
                        }
                    }
                }
            }

            Heading { title: qsTr("Language") }
            Segmented {
                objectName: "languageChoice"
                // The names of the languages are the same in both.
                options: [{ value: "sw", label: "Kiswahili" }, { value: "en", label: "English" }]
                current: settings.app.preferences.language
                onChosen: value => settings.app.qmlSetLanguage(value)
            }

            Heading { title: qsTr("Appearance") }
            Segmented {
                objectName: "themeChoice"
                options: [
                    { value: "system", label: qsTr("System"), icon: "brightness_auto" },
                    { value: "light", label: qsTr("Light"), icon: "light_mode" },
                    { value: "dark", label: qsTr("Dark"), icon: "dark_mode" }
                ]
                current: settings.app.preferences.themeMode
                onChosen: value => settings.app.preferences.qmlSetTheme(value)
            }

            Heading { title: qsTr("Connection") }
            // Without administrator rights the card stays empty: starting the tunnel
            // on its own would raise an elevation prompt.
            Card {
                SettingRow {
                    id: autoConnect
                    objectName: "autoConnectRow"
                    visible: settings.app.elevated
                    iconName: "power_settings_new"
                    title: qsTr("Connect when the app opens")
                    // One stop: the switch, named by the row; the row is its larger click area.
                    focusPolicy: Qt.NoFocus
                    Accessible.ignored: true
                    onClicked: autoConnectSwitch.toggle()
                    Switch {
                        id: autoConnectSwitch
                        objectName: "autoConnectSwitch"
                        // Material lifts the handle with a shader effect, which the software
                        // renderer leaves out with the handle; it is lifted by a soft shadow.
                        Component.onCompleted: indicator.Material.elevation = 0
                        SoftShadow {
                            parent: autoConnectSwitch.indicator
                            z: -1
                            x: autoConnectSwitch.indicator.handle.x
                            y: autoConnectSwitch.indicator.handle.y
                            width: autoConnectSwitch.indicator.handle.width
                            height: autoConnectSwitch.indicator.handle.height
                            radius: width / 2
                            blurRadius: 3
                            offsetY: 1
                            color: Qt.rgba(0, 0, 0, 0.3)
                        }
                        Accessible.name: autoConnect.title
                        checked: settings.app.preferences.autoConnect
                        onToggled: {
                            settings.app.preferences.qmlSetAutoConnect(checked);
                            checked = Qt.binding(() => settings.app.preferences.autoConnect);
                        }
                    }
                }
            }

            Heading { title: qsTr("Kill switch") }
            Card {
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 14
                    Icon {
                        name: "shield"
                        color: Theme.success
                        Layout.alignment: Qt.AlignTop
                    }
                    Label {
                        Layout.fillWidth: true
                        text: logic.killSwitchText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Theme.pc.text
                    }
                }
            }
            Card {
                Layout.topMargin: 6
                SettingRow {
                    objectName: "resetRow"
                    iconName: "vpn_key"
                    title: qsTr("Reset connection")
                    subtitle: qsTr("Makes new keys for this computer. Use it if a server stops connecting.")
                    onClicked: logic.resetTunnelsFromView()
                }
            }

            Heading { title: qsTr("On the website") }
            Card {
                SettingRow {
                    iconName: "manage_accounts"
                    title: qsTr("Profile, password and two-step sign-in")
                    trailing: "open_in_new"
                    onClicked: logic.openWebsite("dashboard/profile")
                }
                SettingRow {
                    iconName: "privacy_tip"
                    title: qsTr("Privacy policy")
                    trailing: "open_in_new"
                    onClicked: logic.openWebsite("privacy")
                }
                SettingRow {
                    iconName: "description"
                    title: qsTr("Terms")
                    trailing: "open_in_new"
                    onClicked: logic.openWebsite("terms")
                }
                SettingRow {
                    iconName: "public"
                    title: logic.webHost
                    trailing: "open_in_new"
                    onClicked: logic.openWebsite("")
                }
                SettingRow {
                    iconName: "delete"
                    iconColor: Theme.error
                    title: qsTr("Delete my account")
                    titleColor: Theme.error
                    subtitle: qsTr("On the website: Profile → Delete account")
                    trailing: "open_in_new"
                    onClicked: logic.openWebsite("dashboard/profile")
                }
            }

            Button {
                id: signOut
                objectName: "signOutButton"
                Layout.fillWidth: true
                Layout.topMargin: 14
                implicitHeight: 50
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("Sign out")
                onClicked: logic.signOutFromView()
                contentItem: Item {
                    implicitHeight: 24
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            name: "logout"
                            size: 20
                            color: Theme.error
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: signOut.text
                            color: Theme.error
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                background: Rectangle {
                    radius: 12
                    color: signOut.hovered ? Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.08) : "transparent"
                    border.width: 1
                    border.color: Theme.error
                }
            }

            Label {
                objectName: "version"
                Layout.fillWidth: true
                Layout.topMargin: 6
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Version") + " " + settings.app.appVersion
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.pc.muted
            }
        }
    }

    Component {
        id: signOutDialog
        // Any way of closing answers; only "Sign out" says yes.
        Dialog {
            background: RaisedCard {}
            id: confirm
            objectName: "signOutDialog"
            title: qsTr("Sign out") // what a reader says of the dialog; the question is its content
            header: Item {} // the question alone is shown
            property bool yes: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent ? parent.width - 40 : 400)
            modal: true
            focus: true
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            Label {
                width: parent.width
                text: qsTr("Sign out of TavoVPN on this computer?")
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "signOutCancel"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: confirm.close()
                }
                Button {
                    objectName: "signOutConfirm"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Sign out")
                    flat: true
                    Material.foreground: Theme.error
                    onClicked: {
                        confirm.yes = true;
                        confirm.close();
                    }
                }
            }
            onClosed: {
                logic.answerSignOut(confirm.yes);
                confirm.destroy();
            }
        }
    }
}
