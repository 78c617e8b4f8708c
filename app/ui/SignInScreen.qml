import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// Sign in or create an account; asks for a two-step code when the service wants one.
Page {
    id: screen
    required property AppState app
    background: Rectangle { color: Theme.pc.bg }

    SignInScreenState {
        id: state
        app: screen.app
        onToast: (text, error) => Theme.toast(text, error)
        onCodeRequested: codeDialog.ask()
    }

    component Field: TextField {
        property string icon
        Layout.fillWidth: true
        leftPadding: 48
        Icon {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: parent.icon
            size: 22
            color: Theme.pc.muted
        }
        background: Rectangle {
            implicitHeight: 54
            radius: 12
            color: Theme.pc.field
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(420, parent.width - 48)
            x: (parent.width - width) / 2
            y: 24
            spacing: 14

            LanguageChip {
                Layout.alignment: Qt.AlignRight
                app: screen.app
            }
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 84
                Layout.preferredHeight: 84
                source: "qrc:/TavoVPN/assets/images/logo.png"
                sourceSize: Qt.size(168, 168)
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "TavoVPN"
                font.pixelSize: 28
                font.weight: Font.ExtraBold
                color: Theme.pc.text
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Private and safe internet, made in Tanzania.")
                color: Theme.pc.muted
                wrapMode: Text.Wrap
            }
            // Two segments; the selected one carries no check mark.
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 44
                radius: 22
                color: "transparent"
                border.color: Theme.pc.muted
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    Repeater {
                        model: [qsTr("Sign in"), qsTr("Create account")]
                        delegate: Rectangle {
                            required property string modelData
                            required property int index
                            readonly property bool current: (index === 1) === state.createAccount
                            objectName: "segment" + index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            radius: 21
                            color: current ? Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.25) : "transparent"
                            Label {
                                anchors.centerIn: parent
                                text: parent.modelData
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: state.createAccount = (parent.index === 1)
                            }
                        }
                    }
                }
            }
            Field {
                objectName: "nameField"
                visible: state.createAccount
                icon: "person"
                placeholderText: qsTr("Your name")
                text: state.name
                onTextEdited: state.name = text
                inputMethodHints: Qt.ImhNoPredictiveText
                // Capitalise the first letter of each word as it is typed.
                onTextChanged: {
                    const words = text.replace(/(^|\s)(\S)/g, (m, a, b) => a + b.toUpperCase());
                    if (words !== text) {
                        const at = cursorPosition;
                        text = words;
                        cursorPosition = at;
                        state.name = words;
                    }
                }
            }
            Field {
                objectName: "emailField"
                icon: "mail"
                placeholderText: qsTr("Email")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: state.email
                onTextEdited: state.email = text
            }
            Field {
                id: password
                objectName: "passwordField"
                icon: "lock"
                placeholderText: qsTr("Password")
                echoMode: state.hidePassword ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                rightPadding: 48
                text: state.password
                onTextEdited: state.password = text
                onAccepted: state.submitFromView()
                ToolButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    ToolTip.visible: hovered
                    ToolTip.text: state.hidePassword ? qsTr("Show password") : qsTr("Hide password")
                    contentItem: Icon {
                        name: state.hidePassword ? "visibility" : "visibility_off"
                        color: Theme.pc.muted
                    }
                    onClicked: state.hidePassword = !state.hidePassword
                }
            }
            Field {
                objectName: "inviteField"
                visible: state.createAccount
                icon: "card_giftcard"
                placeholderText: qsTr("Invite code (optional)")
                inputMethodHints: Qt.ImhUppercaseOnly
                text: state.inviteCode
                onTextEdited: {
                    const upper = text.toUpperCase();
                    if (upper !== text) {
                        const at = cursorPosition;
                        text = upper;
                        cursorPosition = at;
                    }
                    state.inviteCode = upper;
                }
            }
            Button {
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                implicitHeight: 50
                enabled: !state.busy
                highlighted: true
                onClicked: state.submitFromView()
                contentItem: Item {
                    implicitHeight: 26
                    Label {
                        anchors.centerIn: parent
                        visible: !state.busy
                        text: state.createAccount ? qsTr("Create account") : qsTr("Sign in")
                        color: "white"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: state.busy
                        running: visible
                        width: 24
                        height: 24
                        Material.accent: "white"
                    }
                }
                background: Rectangle {
                    radius: 12
                    color: Theme.brand
                    opacity: state.busy ? 0.6 : 1
                }
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                visible: !state.createAccount
                flat: true
                text: qsTr("Forgot password?")
                Material.foreground: Theme.brand
                onClicked: Qt.openUrlExternally(screen.app.baseUrl + "forgot-password")
            }
            RowLayout {
                Layout.fillWidth: true
                visible: screen.app.googleAvailable
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.pc.muted; opacity: 0.4 }
                Label { text: qsTr("or"); color: Theme.pc.muted }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.pc.muted; opacity: 0.4 }
            }
            Button {
                Layout.fillWidth: true
                visible: screen.app.googleAvailable
                implicitHeight: 50
                enabled: !state.busy
                flat: true
                onClicked: state.googleFromView()
                contentItem: Row {
                    spacing: 10
                    Label { text: "G"; color: "#4285F4"; font.bold: true; font.pixelSize: 20 }
                    Label {
                        text: qsTr("Continue with Google")
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.pc.text
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle { radius: 12; color: "transparent"; border.color: Theme.pc.muted }
            }
        }
    }

    Dialog {
        id: codeDialog
        objectName: "codeDialog"
        property bool confirmed: false
        function ask() {
            confirmed = false;
            codeField.text = "";
            open();
        }
        anchors.centerIn: Overlay.overlay
        modal: true
        width: Math.min(420, screen.width - 40)
        title: qsTr("Two-step sign-in")
        onOpened: codeField.forceActiveFocus()
        ColumnLayout {
            width: parent.width
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTr("Enter the 6-digit code from your authenticator app (or a recovery code).")
                wrapMode: Text.Wrap
            }
            TextField {
                id: codeField
                objectName: "codeField"
                Layout.fillWidth: true
                placeholderText: qsTr("Code")
                onAccepted: codeDialog.finish(true)
            }
        }
        function finish(ok) {
            confirmed = ok;
            close();
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                flat: true
                onClicked: codeDialog.finish(false)
            }
            Button {
                text: qsTr("Continue")
                highlighted: true
                onClicked: codeDialog.finish(true)
            }
        }
        // Closing in any other way answers nothing.
        onClosed: confirmed ? state.answerCode(codeField.text.trim()) : state.cancelCode()
    }
}
