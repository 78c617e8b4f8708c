import QtQuick
import QtQuick.Controls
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
        id: panelComponent
        Rectangle {
            width: 240
            height: 160
            color: "#ff00ff"
            property alias panel: panel
            Panel {
                id: panel
                x: 20
                y: 20
                width: 200
                height: 120
                // Overflows the panel on every side.
                Rectangle { x: -10; y: -10; width: 220; height: 140; color: "#00c000" }
            }
        }
    }
    Component {
        id: statusComponent
        StatusArea { width: 300; height: 300 }
    }

    Component {
        id: toasterComponent
        Toaster {}
    }
    // A modal dialog that fills most of the window, with its own dimming.
    Component {
        id: dialogComponent
        Dialog {
            id: dialog
            property int clicks: 0
            modal: true
            anchors.centerIn: Overlay.overlay
            width: 380
            height: 380
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            background: Rectangle { color: "#2040ff" }
            contentItem: Column {
                TextField { objectName: "dialogField"; width: 200; focus: true }
                Button { objectName: "dialogButton"; text: "Ok"; onClicked: dialog.clicks++ }
            }
        }
    }

    Component {
        id: linkFallbackComponent
        LinkFallback {}
    }
    TextEdit { id: clipboardSource; visible: false }
    Component {
        id: oneLineComponent
        OneLineField {
            width: 300
            property string sent
            onEdited: t => sent = t
        }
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
            verify(Qt.colorEqual(toaster.background.color, Theme.error));
            tryCompare(toaster, "opened", true);
            compare(findChild(toaster, "toastText").text, "second");
        }

        function test_toastShowsAboveAModalDialog() {
            const toaster = createTemporaryObject(toasterComponent, root);
            const dialog = createTemporaryObject(dialogComponent, root);
            dialog.open();
            tryCompare(dialog, "opened", true);
            const field = findChild(dialog, "dialogField");
            tryVerify(() => field.activeFocus);

            Theme.toast("wrong code", true);
            tryCompare(toaster, "opened", true);
            // What the window shows in the toast (beside its text) is the toast, not the dialog
            // or its dim.
            const bubble = toaster.background;
            const inside = bubble.mapToItem(root, 8, bubble.height / 2);
            const dialogArea = dialog.background.mapToItem(root, 0, 0);
            verify(inside.y > dialogArea.y && inside.y < dialogArea.y + dialog.height, "toast over the dialog");
            const shot = grabImage(root);
            const cx = Math.round(inside.x), cy = Math.round(inside.y);
            const near = (a, b) => Math.abs(a - b) <= 3;
            verify(near(shot.red(cx, cy), 0xE7) && near(shot.green(cx, cy), 0x4C) && near(shot.blue(cx, cy), 0x3C),
                   "pixel under the toast: " + shot.pixel(cx, cy));

            // The dialog still works: it keeps the focus and takes clicks beside the toast.
            verify(field.activeFocus);
            keyClick(Qt.Key_A);
            compare(field.text, "a");
            mouseClick(findChild(dialog, "dialogButton"));
            compare(dialog.clicks, 1);
            verify(dialog.opened);
            verify(toaster.opened);

            // A press on the toast is the toast's own: it dismisses it and leaves the dialog open.
            mouseClick(bubble);
            tryCompare(toaster, "visible", false);
            verify(dialog.visible);
            // Escape still belongs to the dialog.
            Theme.toast("new code sent", false);
            keyClick(Qt.Key_Escape);
            tryCompare(dialog, "visible", false);
            verify(toaster.visible);
        }

        function test_panelClipsToItsRoundedShape() {
            const holder = createTemporaryObject(panelComponent, root);
            const panel = holder.panel;
            waitForRendering(panel);
            const shot = grabImage(panel);
            const colourAt = (x, y) => [shot.red(x, y), shot.green(x, y), shot.blue(x, y)];
            const near = (c, r, g, b) => Math.abs(c[0] - r) <= 24 && Math.abs(c[1] - g) <= 24 && Math.abs(c[2] - b) <= 24;
            // The content is drawn up to the edges...
            verify(near(colourAt(100, 60), 0x00, 0xc0, 0x00), "centre " + colourAt(100, 60));
            verify(near(colourAt(100, panel.inset), 0x00, 0xc0, 0x00), "top edge " + colourAt(100, panel.inset));
            verify(near(colourAt(panel.inset, 60), 0x00, 0xc0, 0x00), "left edge " + colourAt(panel.inset, 60));
            // ...but not in the rounded corners, where the background shows.
            for (const [x, y] of [[1, 1], [3, 3], [198, 1], [1, 118], [196, 116]])
                verify(near(colourAt(x, y), 0xff, 0x00, 0xff), "corner " + x + "," + y + ": " + colourAt(x, y));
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

        function test_linksWithoutABrowser_data() {
            return [
                { tag: "a browser opens it", browser: true, url: "https://tavovpn.co.tz/forgot-password", opened: true, offered: false },
                { tag: "no browser: the address is offered", browser: false, url: "https://tavovpn.co.tz/forgot-password", opened: false, offered: true },
                { tag: "encoded address kept", browser: false, url: "https://wa.me/?text=a%20%26%20b%23c", opened: false, offered: true },
                { tag: "not a web address: refused and said", browser: true, url: "file:///etc/passwd", opened: false, offered: true, refused: true },
                { tag: "no host: refused and said", browser: false, url: "https:///x", opened: false, offered: true, refused: true },
                { tag: "nothing to open: said", browser: true, url: "", opened: false, offered: true, refused: true, empty: true }
            ];
        }
        function test_linksWithoutABrowser(data) {
            fixture.reset();
            fixture.setBrowser(data.browser);
            const fallback = createTemporaryObject(linkFallbackComponent, root);
            compare(Links.open(data.url), data.opened);
            compare(fallback.visible, data.offered);
            if (!data.offered)
                return;
            compare(fallback.webAddress, !data.refused);
            compare(findChild(fallback, "linkAddress").text, data.url);
            if (data.empty) {
                verify(!findChild(fallback, "linkAddress").visible);
                verify(!findChild(fallback, "linkCopy").visible);
                fallback.close();
                return;
            }
            mouseClick(findChild(fallback, "linkCopy"));
            tryVerify(() => !fallback.visible);
        }

        // Lines pasted into a one-line field stay apart as words, in the field and in what
        // it hands on, and the cursor stays after the pasted text.
        function test_oneLineFieldPaste() {
            const field = createTemporaryObject(oneLineComponent, root);
            field.forceActiveFocus();
            keyClick(Qt.Key_A);
            clipboardSource.text = "b\nc";
            clipboardSource.selectAll();
            clipboardSource.copy();
            field.paste();
            compare(field.text, "ab c");
            compare(field.sent, "ab c");
            compare(field.cursorPosition, 4);
            keyClick(Qt.Key_D);
            compare(field.sent, "ab cd");
        }
    }
}
