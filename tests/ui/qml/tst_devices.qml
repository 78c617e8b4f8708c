import QtQuick
import QtQuick.Controls.Material
import QtTest
import TavoVPN

// The devices page: what it shows while loading, after a failure, and for each device.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: devicesComponent
        DevicesScreen {
            app: fixture.app
            width: 700
            height: 900
        }
    }

    readonly property var answer: ({
        device_limit: 1,
        devices: [
            { id: 11, name: "<b>Neema</b> <img src='x'>", platform: "windows", os_detail: "Windows 11",
              this_device: true, over_limit: false, last_used_at: "2026-03-01 08:15" },
            { id: 12, name: "Kibao", platform: "android", over_limit: true,
              last_used_at: "2026-02-20 10:00" },
            { id: 13, name: "Bare", platform: "toaster" }
        ]
    })

    TestCase {
        name: "Devices"
        when: windowShown

        function init() { fixture.reset(); }

        function card(page, id) { return findChild(page, "device_" + id); }

        function test_statusUntilAListIsHeld() {
            fixture.setAnswer("devices", { message: "Hitilafu <i>ya</i> seva" }, 500);
            const page = createTemporaryObject(devicesComponent, root);
            const status = findChild(page, "devicesStatus");
            const list = findChild(page, "devicesList");
            verify(status.visible);
            verify(!list.visible);
            tryCompare(status, "busy", false);
            const message = findChild(status, "statusMessage");
            compare(message.text, "Hitilafu <i>ya</i> seva");
            compare(message.textFormat, Text.PlainText);
            const retry = findChild(status, "retryButton");
            verify(retry.visible);
            fixture.setAnswer("devices", root.answer);
            mouseClick(retry);
            tryCompare(list, "visible", true);
            verify(!status.visible);
            compare(findChild(page, "devicesSummary").text, "3 / 1 devices on your plan");
            // A failed reload keeps the list and says nothing.
            fixture.setAnswer("devices", { message: "down" }, 500);
            page.logic.loadFromView();
            tryVerify(() => fixture.requests("devices").length === 3);
            wait(50);
            verify(list.visible);
            verify(!status.visible);
        }

        function test_cards() {
            fixture.setAnswer("devices", root.answer);
            const page = createTemporaryObject(devicesComponent, root);
            tryVerify(() => card(page, 13) !== null);

            const mine = card(page, 11);
            const title = findChild(mine, "deviceTitle");
            compare(title.text, "<b>Neema</b> <img src='x'> (this computer)");
            compare(title.textFormat, Text.PlainText);
            verify(Qt.colorEqual(findChild(mine, "deviceIcon").color, Theme.brand));
            const subtitle = findChild(mine, "deviceSubtitle");
            verify(Qt.colorEqual(subtitle.color, Theme.pc.muted));
            compare(findChild(mine, "deviceIcon").name, "laptop");

            // Over the limit: the icon and the line in yellow.
            const over = card(page, 12);
            verify(Qt.colorEqual(findChild(over, "deviceIcon").color, Theme.warning));
            const overLine = findChild(over, "deviceSubtitle");
            compare(String(overLine.color), String(page.warningText));
            compare(overLine.text, "Over the plan limit: cannot connect · Last used 2026-02-20");

            // Nothing to say: no subtitle line.
            verify(!findChild(card(page, 13), "deviceSubtitle").visible);
            compare(findChild(card(page, 13), "deviceIcon").name, "devices_other");
        }

        function test_renameDialog() {
            fixture.setAnswer("devices", root.answer);
            const page = createTemporaryObject(devicesComponent, root);
            tryVerify(() => card(page, 12) !== null);
            const before = fixture.requests("devices").length;
            page.logic.renameFromView(page.logic.devices[1]);
            let dialog = null;
            tryVerify(() => (dialog = findChild(page, "renameDialog")) !== null
                            && dialog.opened);
            const field = findChild(dialog, "nameField");
            compare(field.text, "Kibao");
            verify(field.activeFocus);
            // Cancel sends nothing.
            mouseClick(findChild(dialog, "renameCancel"));
            tryVerify(() => findChild(page, "renameDialog") === null);
            wait(50);
            compare(fixture.requests("devices").length, before);

            // Save sends the trimmed name, then loads the list again.
            page.logic.renameFromView(page.logic.devices[1]);
            tryVerify(() => (dialog = findChild(page, "renameDialog")) !== null
                            && dialog.opened);
            const again = findChild(dialog, "nameField");
            tryVerify(() => again.activeFocus);
            // Typing stops at 60; a blank name keeps the dialog open with its problem, and the
            // text typed is still there to mend.
            const tooLong = "x".repeat(70);
            again.selectAll();
            for (let i = 0; i < tooLong.length; ++i)
                keyClick(Qt.Key_X);
            compare(again.text, "x".repeat(60));
            again.text = "   ";
            mouseClick(findChild(dialog, "renameSave"));
            wait(50);
            verify(dialog.opened);
            compare(findChild(dialog, "nameProblem").text, "Enter a name for the device.");
            verify(findChild(dialog, "nameProblem").visible);
            compare(again.text, "   ");
            compare(fixture.requests("devices").length, before);
            again.text = "  Kibao cha Amani ";
            keyClick(Qt.Key_End);
            keyClick(Qt.Key_Space);
            verify(!findChild(dialog, "nameProblem").visible);
            mouseClick(findChild(dialog, "renameSave"));
            tryVerify(() => fixture.requests("devices").length === before + 2);
            const sent = fixture.requests("devices")[before];
            compare(sent.action, "rename");
            compare(sent.device_id, 12);
            compare(sent.name, "Kibao cha Amani");
            compare(fixture.requests("devices")[before + 1].action, "list");
        }

        function test_removeDialogTexts_data() {
            return [
                { tag: "this device", index: 0, name: "<b>Neema</b> <img src='x'>", text: "This is this computer: removing it signs TavoVPN out here." },
                { tag: "another device", index: 1, name: "Kibao", text: "It is disconnected and its app is signed out." }
            ];
        }
        function test_removeDialogTexts(data) {
            fixture.setAnswer("devices", root.answer);
            const page = createTemporaryObject(devicesComponent, root);
            tryVerify(() => card(page, 13) !== null);
            const before = fixture.requests("devices").length;
            page.logic.removeFromView(page.logic.devices[data.index]);
            let dialog = null;
            tryVerify(() => (dialog = findChild(page, "removeDialog")) !== null
                            && dialog.opened);
            compare(findChild(dialog, "removeText").text, data.text);
            const name = findChild(dialog, "removeName");
            compare(name.text, data.name);
            compare(name.textFormat, Text.PlainText);
            verify(Qt.colorEqual(findChild(dialog, "removeConfirm").Material.foreground, Theme.error));
            // Closed without a choice: nothing is removed.
            dialog.close();
            tryVerify(() => findChild(page, "removeDialog") === null);
            wait(50);
            compare(fixture.requests("devices").length, before);
        }
    }
}
