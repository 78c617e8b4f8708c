import QtQuick
import QtQuick.Controls
import QtTest
import TavoVPN

// The protection tools' pages: what the view alone decides (colours, icons, what shows when).
Item {
    id: root
    width: 600
    height: 900

    Component {
        id: ipComponent
        IpCheckScreen {
            app: fixture.app
            width: 600
            height: 900
        }
    }
    Component {
        id: linkComponent
        LinkCheckScreen {
            app: fixture.app
            width: 600
            height: 900
        }
    }
    Component {
        id: scamComponent
        ScamCheckScreen {
            app: fixture.app
            width: 600
            height: 900
        }
    }

    // The hub in a window of its own, opening tools as the app's window does.
    Component {
        id: windowComponent
        ApplicationWindow {
            width: 600
            height: 900
            visible: true
            readonly property alias stack: pages
            function openPage(page, properties) {
                return pages.push(Qt.createComponent(Pages.url(page)), properties || {});
            }
            StackView {
                id: pages
                anchors.fill: parent
                initialItem: ToolsScreen { app: fixture.app }
            }
            KeyboardSupport {}
        }
    }
    TextEdit { id: clipboardSource; visible: false }

    function tint(c) { return Qt.rgba(c.r, c.g, c.b, 0.12); }

    TestCase {
        name: "Tools"
        when: windowShown

        function init() { fixture.reset(); }

        function test_ipCard_data() {
            return [
                { tag: "protected", body: '{"ok":true,"status":"protected","ip":"10.8.0.2","server":{"name":"Dar es Salaam"},"message":"Hidden"}',
                  title: "Protected", colour: Theme.success, icon: "verified_user", server: true, connect: false },
                { tag: "leaking", body: '{"ok":true,"status":"leaking","protected":false,"ip":"41.59.1.2"}',
                  title: "Not protected", colour: Theme.error, icon: "shield", server: false, connect: true },
                { tag: "unclear", body: '{"ok":true,"status":"maybe"}',
                  title: "Not protected", colour: Theme.warning, icon: "shield", server: false, connect: true }
            ];
        }
        function test_ipCard(data) {
            fixture.script("ip-check", 200, data.body);
            const page = createTemporaryObject(ipComponent, root);
            const card = findChild(page, "ipCard");
            tryCompare(card, "visible", true);
            const title = findChild(page, "resultTitle");
            compare(title.text, data.title);
            verify(Qt.colorEqual(page.toneColor, data.colour));
            compare(String(title.color), String(page.toneText));
            compare(findChild(page, "resultIcon").shape, data.icon);
            compare(findChild(page, "serverName").visible, data.server);
            compare(findChild(page, "connectButton").visible, data.connect);
            // With the tunnel up there is nothing to connect, whatever the answer says.
            fixture.setStatus("on");
            verify(!findChild(page, "connectButton").visible);
        }

        function test_refreshShowsTheSpinnerAgain() {
            fixture.script("ip-check", 200, '{"ok":true,"status":"leaking","ip":"<b>1.2.3.4</b>"}');
            const page = createTemporaryObject(ipComponent, root);
            const status = findChild(page, "ipStatus");
            tryCompare(status, "visible", false);
            compare(findChild(page, "ipText").text, "<b>1.2.3.4</b>");
            compare(findChild(page, "ipText").textFormat, TextEdit.PlainText);
            fixture.script("ip-check", 200, '{"ok":true,"status":"protected","ip":"10.0.0.9"}', 400);
            mouseClick(findChild(page, "refreshButton"));
            verify(status.visible);
            verify(status.busy);
            tryCompare(status, "visible", false);
            compare(findChild(page, "ipText").text, "10.0.0.9");
        }

        function test_linkCard_data() {
            return [
                { tag: "safe", verdict: "safe", colour: Theme.success, icon: "check_circle" },
                { tag: "no verdict", verdict: null, colour: Theme.success, icon: "warning" },
                { tag: "caution", verdict: "caution", colour: Theme.warning, icon: "warning" },
                { tag: "a number's amber word", verdict: "warning", colour: Theme.success, icon: "warning" },
                { tag: "danger", verdict: "danger", colour: Theme.error, icon: "warning" }
            ];
        }
        function test_linkCard(data) {
            const answer = { ok: true, host: "<b>nmb-bank</b>.tk", reasons: ["Looks like <i>NMB</i>", "New domain"] };
            if (data.verdict !== null)
                answer.verdict = data.verdict;
            fixture.script("link-check", 200, JSON.stringify(answer));
            const page = createTemporaryObject(linkComponent, root);
            const card = findChild(page, "verdictCard");
            verify(!card.visible);
            const field = findChild(page, "checkField");
            field.forceActiveFocus();
            field.text = "nmb-bank.tk/login";
            keyClick(Qt.Key_Return); // the keyboard's submit key checks too
            tryCompare(card, "visible", true);
            verify(Qt.colorEqual(card.color, root.tint(data.colour)));
            compare(findChild(card, "verdictIcon").name, data.icon);
            compare(String(findChild(card, "headline").color), String(page.toneText));
            verify(Qt.colorEqual(page.toneColor, data.colour));
            const host = findChild(card, "host");
            compare(host.text, "<b>nmb-bank</b>.tk");
            compare(host.textFormat, Text.PlainText);
            const reasons = [];
            for (let i = 0; i < card.children[0].children.length; ++i) {
                const child = card.children[0].children[i];
                if (child.objectName === "reason") {
                    compare(child.textFormat, Text.PlainText);
                    reasons.push(child.text);
                }
            }
            compare(reasons, ["• Looks like <i>NMB</i>", "• New domain"]);
        }

        function test_scamTone_data() {
            return [
                { tag: "warning", risk: "warning", colour: Theme.warning },
                { tag: "a link's amber word", risk: "caution", colour: Theme.success }
            ];
        }
        function test_scamTone(data) {
            fixture.script("scam-lookup", 200, JSON.stringify({ ok: true, risk: data.risk, number: "0712345678", reports: 2 }));
            const page = createTemporaryObject(scamComponent, root);
            findChild(page, "checkField").text = "0712 345 678";
            mouseClick(findChild(page, "checkButton"));
            const card = findChild(page, "verdictCard");
            tryCompare(card, "visible", true);
            verify(Qt.colorEqual(card.color, root.tint(data.colour)));
            compare(findChild(card, "verdictIcon").name, "report");
        }

        // Opened from the hub, by Enter or the mouse, the tool's field has the focus: what is
        // typed next lands in it.
        function test_toolOpensWithItsFieldFocused_data() {
            return [
                { tag: "link check by Enter", entry: "tool_LinkCheckScreen", key: true },
                { tag: "number check by Enter", entry: "tool_ScamCheckScreen", key: true },
                { tag: "link check by the mouse", entry: "tool_LinkCheckScreen", key: false }
            ];
        }
        function test_toolOpensWithItsFieldFocused(data) {
            const win = createTemporaryObject(windowComponent, root);
            win.requestActivate();
            tryVerify(() => win.active);
            const entry = findChild(win.stack.currentItem, data.entry);
            if (data.key) {
                entry.forceActiveFocus(Qt.TabFocusReason);
                tryVerify(() => entry.activeFocus);
                keyClick(Qt.Key_Return);
            } else {
                mouseClick(entry);
            }
            tryVerify(() => win.stack.depth === 2 && !win.stack.busy);
            const field = findChild(win.stack.currentItem, "checkField");
            keyClick(Qt.Key_0);
            keyClick(Qt.Key_7);
            compare(field.text, "07");
        }

        // A verdict belongs to its link: editing the field takes the card away, a refused
        // check leaves none, and the pasted lines are all checked as one text.
        function test_verdictFollowsTheField() {
            fixture.script("link-check", 200, '{"ok":true,"verdict":"safe","host":"nmb.co.tz"}');
            const page = createTemporaryObject(linkComponent, root);
            const card = findChild(page, "verdictCard");
            const field = findChild(page, "checkField");
            field.forceActiveFocus();
            clipboardSource.text = "https://nmb.co.tz\nhttp://nmb-login.tk";
            clipboardSource.selectAll();
            clipboardSource.copy();
            field.paste();
            keyClick(Qt.Key_Return);
            tryCompare(card, "visible", true);
            compare(fixture.requests("link-check")[0].url, "https://nmb.co.tz http://nmb-login.tk");
            keyClick(Qt.Key_X);
            verify(!card.visible);
            keyClick(Qt.Key_Backspace);
            verify(card.visible);
            fixture.script("link-check", 400, '{"ok":false,"message":"Not a link"}');
            field.selectAll();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Return);
            tryCompare(page.logic, "checking", false);
            compare(fixture.requests("link-check").length, 2);
            verify(!card.visible);
            field.text = "https://nmb.co.tz http://nmb-login.tk";
            verify(!card.visible);
        }

        function test_busyWhileChecking() {
            fixture.script("scam-lookup", 200, '{"ok":true,"risk":"safe","number":"0712345678","reports":0}', 500);
            const page = createTemporaryObject(scamComponent, root);
            findChild(page, "checkField").text = "0712 345 678";
            const button = findChild(page, "checkButton");
            mouseClick(button);
            verify(!button.enabled);
            verify(button.busy);
            tryCompare(button, "enabled", true);
            const card = findChild(page, "verdictCard");
            verify(card.visible);
            verify(Qt.colorEqual(card.color, root.tint(Theme.success)));
            compare(findChild(card, "verdictIcon").name, "verified_user");
            verify(!findChild(card, "reportsLine").visible);
        }
    }
}
