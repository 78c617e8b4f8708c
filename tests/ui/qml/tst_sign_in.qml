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
    }
}
