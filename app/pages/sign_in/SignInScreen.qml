import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// Sign in or create an account; asks for a two-step code when the service wants one.
Page {
    id: screen
    title: "TavoVPN" // what a reader says of the page (its heading); "Sign in" is said by the tab and the button
    required property AppState app
    background: Rectangle { color: Theme.pc.bg }

    SignInScreenState {
        id: form
        app: screen.app
        onToast: (text, error) => Theme.toast(text, error)
        onCodeRequested: codeDialog.ask()
        onStaleToast: Theme.dismissToast()
    }

    component Field: OneLineField {
        property string icon
        Accessible.name: placeholderText
        Layout.fillWidth: true
        leftPadding: 48
        rightPadding: 14 // a long text scrolls inside the field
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
                    readonly property int arrowKeys: Qt.Horizontal
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    Repeater {
                        model: [qsTr("Sign in"), qsTr("Create account")]
                        delegate: T.TabButton {
                            id: segment
                            required property string modelData
                            required property int index
                            readonly property bool current: (index === 1) === form.createAccount
                            objectName: "segment" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1 // two equal halves, whatever the labels
                            Layout.fillHeight: true
                            focusPolicy: Qt.StrongFocus
                            text: modelData
                            checked: current
                            autoExclusive: false
                            onClicked: {
                                form.createAccount = (index === 1);
                                checked = Qt.binding(() => segment.current); // a click toggled it
                            }
                            background: Rectangle {
                                radius: 21
                                color: segment.current ? Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.25) : "transparent"
                            }
                            contentItem: Label {
                                text: segment.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                            }
                        }
                    }
                }
            }
            Field {
                objectName: "nameField"
                visible: form.createAccount
                icon: "person"
                placeholderText: qsTr("Your name")
                text: form.name
                maximumLength: 80 // as much as the service keeps
                // A word's first letter becomes a capital as it is typed at the end; other
                // edits stand. form.name still holds the text shown before this edit, and
                // the binding above shows the capital.
                onEdited: typed => form.name = Typing.capitalised(form.name, typed)
                inputMethodHints: Qt.ImhNoPredictiveText
            }
            Field {
                objectName: "emailField"
                icon: "mail"
                placeholderText: qsTr("Email")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: form.email
                onEdited: typed => form.email = typed
                // Enter goes on to the password, or signs in once both are there.
                onAccepted: {
                    if (!form.createAccount && form.email.trim() !== "" && form.password !== "")
                        form.submitFromView();
                    else
                        password.forceActiveFocus();
                }
            }
            Field {
                id: password
                objectName: "passwordField"
                property bool secret: true // readers get its name and state, never the password
                icon: "lock"
                placeholderText: qsTr("Password")
                echoMode: form.hidePassword ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                rightPadding: 48
                text: form.password
                onEdited: typed => form.password = typed
                onAccepted: form.submitFromView()
                ToolButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    ToolTip.visible: hovered
                    ToolTip.text: form.hidePassword ? qsTr("Show password") : qsTr("Hide password")
                    Accessible.name: ToolTip.text
                    contentItem: Icon {
                        name: form.hidePassword ? "visibility" : "visibility_off"
                        color: Theme.pc.muted
                    }
                    onClicked: form.hidePassword = !form.hidePassword
                }
            }
            Field {
                objectName: "inviteField"
                visible: form.createAccount
                icon: "card_giftcard"
                placeholderText: qsTr("Invite code (optional)")
                inputMethodHints: Qt.ImhUppercaseOnly
                text: form.inviteCode
                keep: typed => typed.toUpperCase()
                onEdited: typed => form.inviteCode = typed
            }
            FilledButton {
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                enabled: !form.busy
                busy: form.busy
                text: form.createAccount ? qsTr("Create account") : qsTr("Sign in")
                onClicked: form.submitFromView()
            }
            Button {
                font.capitalization: Font.MixedCase
                Layout.alignment: Qt.AlignHCenter
                visible: !form.createAccount
                flat: true
                text: qsTr("Forgot password?")
                Material.foreground: Theme.brand
                onClicked: Links.open(screen.app.baseUrl + "forgot-password")
            }
            RowLayout {
                Layout.fillWidth: true
                visible: screen.app.account.googleAvailable
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.pc.muted; opacity: 0.4 }
                Label { text: qsTr("or"); color: Theme.pc.muted }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.pc.muted; opacity: 0.4 }
            }
            Button {
                font.capitalization: Font.MixedCase
                Layout.fillWidth: true
                visible: screen.app.account.googleAvailable
                implicitHeight: 50
                enabled: !form.busy
                flat: true
                Accessible.name: qsTr("Continue with Google")
                onClicked: form.googleFromView()
                contentItem: Row {
                    spacing: 10
                    Label { text: "G"; color: "#4285F4"; font.bold: true; font.pixelSize: 20; Accessible.ignored: true }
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
        background: RaisedCard {}
        Material.background: Theme.pc.card
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        id: codeDialog
        objectName: "codeDialog"
        property bool confirmed: false
        property bool missing: false
        function ask() {
            confirmed = false;
            missing = false;
            codeField.text = "";
            open();
        }
        anchors.centerIn: Overlay.overlay
        modal: true
        focus: true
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
            OneLineField {
                id: codeField
                objectName: "codeField"
                Accessible.name: placeholderText
                Layout.fillWidth: true
                placeholderText: qsTr("Code")
                keep: typed => Typing.codeCharacters(typed)
                onAccepted: codeDialog.finish(true)
                onEdited: codeDialog.missing = false
            }
            Label {
                objectName: "codeMissing"
                Layout.fillWidth: true
                visible: codeDialog.missing
                text: qsTr("Enter the code to continue.")
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }
        function finish(ok) {
            // Continue without a code is not a cancel: it asks for the code.
            if (ok && codeField.text.trim() === "") {
                missing = true;
                codeField.forceActiveFocus();
                return;
            }
            confirmed = ok;
            close();
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                text: qsTr("Cancel")
                flat: true
                onClicked: codeDialog.finish(false)
            }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "codeContinue"
                text: qsTr("Continue")
                // Flat like the other dialogs' answers: a raised button's fill is a shader
                // effect, which the software renderer leaves out.
                flat: true
                highlighted: true
                onClicked: codeDialog.finish(true)
            }
        }
        // Closing in any other way answers nothing.
        onClosed: confirmed ? form.answerCode(codeField.text.trim()) : form.cancelCode()
    }
}
