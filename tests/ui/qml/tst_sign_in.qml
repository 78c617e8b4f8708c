import QtQuick
import QtTest
import TavoVPN

// The sign-in screen's name field, typed into key by key.
Item {
    id: root
    width: 800
    height: 900

    Component {
        id: screenComponent
        SignInScreen {
            app: fixture.app
            anchors.fill: parent
        }
    }

    Component {
        id: sheetComponent
        VerifyEmailSheet { app: fixture.app }
    }
    Component {
        id: toasterComponent
        Toaster {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "SignIn"
        when: windowShown

        function typeKeys(keys) {
            for (const key of keys)
                keyClick(key === " " ? Qt.Key_Space : key);
        }

        function test_nameCapitalisedOnlyAsTyped() {
            const screen = createTemporaryObject(screenComponent, root);
            mouseClick(findChild(screen, "segment1"));
            const field = findChild(screen, "nameField");
            tryVerify(() => field.visible);
            field.forceActiveFocus();
            typeKeys("van der merwe");
            compare(field.text, "Van Der Merwe");
            // Put the first two capitals back to lower case where they stand.
            field.select(0, 1);
            typeKeys("v");
            field.select(4, 5);
            typeKeys("d");
            compare(field.text, "van der Merwe");
            // Typing on at the end leaves them so.
            keyClick(Qt.Key_End);
            typeKeys(" jr");
            compare(field.text, "van der Merwe Jr");
            compare(field.cursorPosition, field.text.length);
        }

        function test_enterInTheEmailField() {
            const screen = createTemporaryObject(screenComponent, root);
            const email = findChild(screen, "emailField");
            const password = findChild(screen, "passwordField");
            email.forceActiveFocus();
            typeKeys("a@b.tz");
            keyClick(Qt.Key_Return);
            verify(password.activeFocus, "Enter moves on to the password");
            password.forceActiveFocus();
            typeKeys("secret12");
            email.forceActiveFocus();
            const toasts = createTemporaryObject(spyComponent, root, { target: Theme, signalName: "toastRequested" });
            keyClick(Qt.Key_Return);
            // Both filled: it signs in (the scripted service refuses, which shows).
            tryVerify(() => toasts.count === 1);
        }

        function test_continueWithoutACodeAsksForIt() {
            const screen = createTemporaryObject(screenComponent, root);
            const dialog = findChild(screen, "codeDialog");
            dialog.ask();
            tryVerify(() => dialog.opened);
            mouseClick(findChild(dialog, "codeContinue"));
            verify(dialog.visible, "still open");
            verify(findChild(dialog, "codeMissing").visible);
            typeKeys("123456");
            verify(!findChild(dialog, "codeMissing").visible);
        }

        function test_nameStopsAtItsLength() {
            const screen = createTemporaryObject(screenComponent, root);
            mouseClick(findChild(screen, "segment1"));
            const field = findChild(screen, "nameField");
            tryVerify(() => field.visible);
            field.forceActiveFocus();
            typeKeys("a".repeat(90));
            compare(field.text.length, 80);
        }

        function test_anErrorGoesWithTheNextAttempt() {
            fixture.setAccount({ email: "a@b.tz", email_verified: false }, null);
            const toaster = createTemporaryObject(toasterComponent, root);
            const sheet = createTemporaryObject(sheetComponent, root);
            sheet.open();
            tryVerify(() => sheet.opened);
            const code = findChild(sheet, "verifyCode");
            fixture.script("verify-email", 400, '{"ok":false,"code":"code_invalid","message":"That code is not right"}');
            code.forceActiveFocus();
            typeKeys("111111");
            keyClick(Qt.Key_Return);
            tryVerify(() => toaster.visible && toaster.text === "That code is not right");
            fixture.script("verify-email", 200, '{"ok":true,"message":"Confirmed"}');
            code.selectAll();
            typeKeys("222222");
            keyClick(Qt.Key_Return);
            tryVerify(() => !sheet.visible);
            tryVerify(() => !toaster.visible);
        }
    }
}
