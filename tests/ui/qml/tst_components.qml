import QtQuick
import QtTest
import TavoVPN

// The shared components: the flag and the placeholder.
Item {
    id: root
    width: 400
    height: 400

    Component {
        id: flagComponent
        CountryFlag { size: 36 }
    }
    Component {
        id: statusComponent
        StatusArea { width: 300; height: 300 }
    }

    Component {
        id: toasterComponent
        Toaster {}
    }

    TestCase {
        name: "Components"
        when: windowShown

        function flagFor(code) {
            fixture.setServers([{ id: 1, name: "X", country_code: code }]);
            return createTemporaryObject(flagComponent, root, { server: fixture.app.servers.servers[0] });
        }

        function test_noServerShowsTheGlobe() {
            const flag = createTemporaryObject(flagComponent, root, { server: null });
            const text = findChild(flag, "flagText");
            verify(text.visible);
            compare(text.text, "🌐");
            verify(Math.abs(text.font.pixelSize - 36 * 0.8) < 1, "size " + text.font.pixelSize);
        }
        function test_pictureWhenThereIsOne() {
            const flag = flagFor("TZ");
            tryCompare(flag, "showsPicture", true);
            verify(!findChild(flag, "flagText").visible);
        }
        function test_textWhenThePictureIsMissing() {
            const flag = flagFor("zz"); // two letters, no picture
            wait(50);
            verify(!flag.showsPicture);
            const text = findChild(flag, "flagText");
            verify(text.visible);
            compare(text.text, "\u{1F1FF}\u{1F1FF}");
        }
        function test_otherCodesShowTheGlobe() {
            const flag = flagFor("TZA");
            verify(!flag.wantsPicture);
            compare(findChild(flag, "flagText").text, "🌐");
        }

        function test_oneToastAtATime() {
            const toaster = createTemporaryObject(toasterComponent, root);
            Theme.toast("first", false);
            compare(toaster.text, "first");
            verify(toaster.showing);
            Theme.toast("second", true);
            // The second replaces the first at once; nothing queues.
            compare(toaster.text, "second");
            verify(toaster.error);
            const bubble = findChild(toaster, "toast");
            verify(Qt.colorEqual(bubble.color, Theme.error));
        }

        function test_statusAreaWithNothing() {
            const area = createTemporaryObject(statusComponent, root, { busy: false });
            compare(findChild(area, "statusMessage").text, "");
            verify(findChild(area, "statusMessage").visible);
            verify(!findChild(area, "retryButton").visible);
        }
        function test_statusAreaRetry() {
            let retried = 0;
            const area = createTemporaryObject(statusComponent, root,
                                               { busy: false, message: "No connection. Try again.", onRetry: () => retried++ });
            const button = findChild(area, "retryButton");
            verify(button.visible);
            mouseClick(button);
            compare(retried, 1);
        }
    }
}
