import QtQuick
import QtTest
import TavoVPN

// The home screen's status line and the server card.
Item {
    id: root
    width: 900
    height: 1200

    Component {
        id: homeComponent
        HomeScreen {
            app: fixture.app
            embedded: true
            width: 600
            height: 1200
        }
    }
    property string announced
    Connections {
        target: Theme
        function onAnnounceRequested(text) { root.announced = text; }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component { // the home panel at the default window size
        id: panelHomeComponent
        HomeScreen {
            app: fixture.app
            embedded: true
            width: 640
            height: 720
        }
    }
    Component {
        id: elapsedComponent
        Elapsed {
            app: fixture.app
        }
    }
    // Digits of unequal widths, as some fonts draw them (the test's own font).
    Text {
        id: unevenProbe
        visible: false
        font.family: "Uneven Digits Test"
        font.pixelSize: 16
    }
    Component {
        id: cardComponent
        ServerCard {
            width: 400
        }
    }

    readonly property var dar: ({ id: 1, name: "Dar es Salaam", country: "Tanzania", country_code: "TZ",
                                  latency_ms: 42, load_percent: 17, status: "online",
                                  wireguard_ready: true, allowed: true })
    readonly property var nairobi: ({ id: 3, name: "Nairobi", country: "Kenya", country_code: "KE",
                                      latency_ms: 12, load_percent: 5, status: "online",
                                      wireguard_ready: true, allowed: true })

    TestCase {
        name: "Home"
        when: windowShown

        function init() { fixture.reset(); }

        function test_statusLine_data() {
            return [
                { tag: "off", status: "off", text: "", line: "Not protected", colour: "text", label: "Click to connect", ring: false },
                { tag: "connecting", status: "connecting", text: "", line: "Connecting…", colour: "accent", label: "Click to cancel", ring: true },
                { tag: "connecting with progress", status: "connecting", text: "Preparing the server for this computer (up to 30 seconds)…",
                  line: "Preparing the server for this computer (up to 30 seconds)…", colour: "accent", label: "Click to cancel", ring: true },
                { tag: "disconnecting", status: "disconnecting", text: "", line: "Disconnecting…", colour: "accent", label: "Disconnecting…", ring: true },
                { tag: "on", status: "on", text: "", line: "Protected", colour: "success", label: "Click to disconnect", ring: false }
            ];
        }
        function test_statusLine(data) {
            const home = createTemporaryObject(homeComponent, root);
            root.announced = "";
            fixture.setStatus(data.status, data.text);
            const line = findChild(home, "statusLine");
            compare(line.text, data.line);
            // Said out loud when it changes, and told by the connect button.
            if (data.status !== "off")
                compare(root.announced, data.line);
            const button = findChild(home, "connectButton");
            compare(button.Accessible.name, data.label);
            compare(button.Accessible.description, data.line);
            const expected = data.colour === "text" ? Theme.pc.text
                           : data.colour === "accent" ? Theme.accent : Theme.success;
            verify(Qt.colorEqual(line.color, expected), "colour " + line.color);
            compare(findChild(home, "connectLabel").text, data.label);
            compare(findChild(home, "connectRing").visible, data.ring);
            // The elapsed time runs while on and holds until the tunnel is down.
            const elapsed = findChild(home, "elapsed");
            if (data.status === "on" || data.status === "disconnecting")
                verify(elapsed.text !== "00:00:00" && elapsed.text.startsWith("00:01:"), elapsed.text);
            else
                compare(elapsed.text, "00:00:00");
        }

        function test_elapsedTimeKeepsItsPlace() {
            fixture.setStatus("on");
            const elapsed = createTemporaryObject(elapsedComponent, root);
            elapsed.font.family = unevenProbe.font.family;
            const show = seconds => { elapsed.seconds = seconds; return elapsed.text; };
            const cells = () => {
                const places = [];
                for (let i = 0; i < elapsed.text.length; ++i) {
                    const cell = findChild(elapsed, "elapsedChar" + i);
                    compare(cell.text, elapsed.text[i]);
                    places.push(cell.x + ".." + (cell.x + cell.width));
                }
                return places.join(" ");
            };
            // In this font the two times differ in width as plain text...
            unevenProbe.text = "01:11:11";
            const plain = unevenProbe.implicitWidth;
            unevenProbe.text = "00:00:08";
            verify(Math.abs(unevenProbe.implicitWidth - plain) >= 2, "the font's digits are uneven");
            // ...but not as the elapsed time, where every character keeps its place.
            compare(show(3600 + 11 * 60 + 11), "01:11:11");
            const width = elapsed.implicitWidth;
            verify(width > 0);
            compare(show(8), "00:00:08");
            compare(elapsed.implicitWidth, width);
            const places = cells();
            show(3600 + 11 * 60 + 11);
            compare(cells(), places);
        }

        function test_banners_data() {
            return [
                { tag: "signed out: none", user: {}, trial: null, email: false, trialShown: false },
                { tag: "unconfirmed e-mail", user: { email: "a@b.tz" }, trial: null, email: true, trialShown: false },
                { tag: "confirmed: no e-mail banner", user: { email: "a@b.tz", email_verified: true }, trial: null, email: false, trialShown: false },
                { tag: "trial needs a confirmed e-mail", user: { email: "a@b.tz", email_verified: false }, trial: {}, email: true, trialShown: false },
                { tag: "trial with defaults", user: { email: "a@b.tz", email_verified: true }, trial: {}, email: false, trialShown: true,
                  trialText: "Try Pro free for 7 days" },
                { tag: "trial with its plan", user: { email: "a@b.tz", email_verified: true }, trial: { plan_name: "Business", days: 3 },
                  email: false, trialShown: true, trialText: "Try Business free for 3 days" }
            ];
        }
        function test_banners(data) {
            const home = createTemporaryObject(homeComponent, root);
            fixture.setAccount(data.user, data.trial);
            compare(findChild(home, "emailBanner").visible, data.email);
            const trial = findChild(home, "trialBanner");
            compare(trial.visible, data.trialShown);
            if (data.trialShown)
                compare(trial.text, data.trialText);
        }

        function test_parentalPieces_data() {
            return [
                { tag: "not managed", parental: { requests: [{ package: "a", name: "Chat", status: "pending" }] },
                  badge: false, requests: 0 },
                { tag: "managed", parental: { managed: true }, badge: true, text: "Managed by a parent", red: false, requests: 0 },
                { tag: "internet off", parental: { managed: true, blocked_now: { internet_off: true } },
                  badge: true, text: "Internet off (schedule)", red: true, requests: 0 },
                { tag: "a pending request", parental: { managed: true, requests: [{ package: "a", name: "Chat", status: "pending", minutes: 15 }] },
                  badge: true, text: "Managed by a parent", red: false, requests: 1 }
            ];
        }
        function test_parentalPieces(data) {
            const home = createTemporaryObject(homeComponent, root);
            fixture.setParental(data.parental);
            const badge = findChild(home, "parentalBadge");
            compare(badge.visible, data.badge);
            if (data.badge) {
                compare(findChild(badge, "badgeText").text, data.text);
                verify(Qt.colorEqual(findChild(badge, "badgeText").color, data.red ? Theme.error : Theme.brand));
            }
            const requests = findChild(home, "parentalRequests");
            compare(requests.visible, data.requests > 0);
            fixture.setParental({});
        }

        function test_cardFollowsTheState() {
            const home = createTemporaryObject(homeComponent, root);
            const card = findChild(home, "serverCard");
            // No catalogue yet: no server to name.
            compare(findChild(card, "cardTitle").text, "Fastest server");
            verify(!findChild(card, "cardSubtitle").visible);
            fixture.setServers([root.dar, root.nairobi]);
            // Nothing chosen, off: the fastest usable server, not pinned.
            verify(!card.pinned);
            compare(findChild(card, "cardTitle").text, "Fastest server");
            compare(findChild(card, "cardSubtitle").text, "Nairobi");
            // Chosen: pinned to it.
            fixture.choose(1);
            verify(card.pinned);
            compare(findChild(card, "cardTitle").text, "Dar es Salaam");
            compare(findChild(card, "cardSubtitle").text, "42 ms · 17%");
            // A chosen server that left the catalogue: the fastest, still pinned.
            fixture.choose(77);
            compare(findChild(card, "cardTitle").text, "Nairobi");
            // On with a connected server: that server, whatever is chosen.
            fixture.choose(null);
            fixture.setStatus("on");
            fixture.setConnected(1);
            verify(card.pinned);
            compare(findChild(card, "cardTitle").text, "Dar es Salaam");
            // Embedded: no "Change" button.
            verify(!findChild(card, "changeButton").visible);
        }

        function test_serviceNamesShowAsTyped() {
            // A name that looks like markup is shown as it came, tags and all.
            fixture.setServers([{ id: 5, name: "<b>W</b>", status: "online", wireguard_ready: true, allowed: true },
                                { id: 6, name: "W", status: "online", wireguard_ready: true, allowed: true }]);
            const card = createTemporaryObject(cardComponent, root, { pinned: true, server: fixture.app.servers.servers[0] });
            const title = findChild(card, "cardTitle");
            compare(title.text, "<b>W</b>");
            const tagged = title.contentWidth;
            card.server = fixture.app.servers.servers[1];
            verify(tagged > 2 * title.contentWidth, tagged + " vs " + title.contentWidth);
        }

        function test_cardForms_data() {
            return [
                { tag: "pinned with server", pinned: true, server: root.dar, title: "Dar es Salaam", subtitle: "42 ms · 17%", flag: true },
                { tag: "pinned without server", pinned: true, server: undefined, title: "Servers", subtitle: "", flag: true },
                { tag: "unpinned with server", pinned: false, server: root.dar, title: "Fastest server", subtitle: "Dar es Salaam", flag: false },
                { tag: "unpinned without server", pinned: false, server: undefined, title: "Fastest server", subtitle: "", flag: false }
            ];
        }
        function test_cardForms(data) {
            fixture.setServers([root.dar]);
            const server = data.server ? fixture.app.servers.servers[0] : undefined;
            const card = createTemporaryObject(cardComponent, root, { pinned: data.pinned, server: server });
            compare(findChild(card, "cardTitle").text, data.title);
            const subtitle = findChild(card, "cardSubtitle");
            compare(subtitle.visible, data.subtitle !== "");
            if (data.subtitle !== "")
                compare(subtitle.text, data.subtitle);
            compare(findChild(card, "cardFlag").visible, data.flag);
            compare(findChild(card, "cardBolt").visible, !data.flag);
            verify(findChild(card, "changeButton").visible);
        }

        function test_twoBannersLeaveTheControlsInView() {
            fixture.setAccount({ email: "a@b.tz", email_verified: false }, null);
            fixture.setAccountPart("app_update", { windows: { version: "99.0.0", url: "https://tavovpn.co.tz/get" },
                                                  linux: { version: "99.0.0", url: "https://tavovpn.co.tz/get" } });
            fixture.setStatus("on");
            const home = createTemporaryObject(panelHomeComponent, root);
            verify(findChild(home, "emailBanner").visible && findChild(home, "updateBanner").visible);
            waitForRendering(home);
            const view = home.contentItem;
            // The layout settles after the banners came.
            for (const name of ["connectButton", "serverCard", "ipCheckButton"]) {
                const item = findChild(home, name);
                const bottom = () => item.mapToItem(view, 0, item.height).y;
                tryVerify(() => bottom() <= view.height, 2000, name + " ends at " + bottom() + " of " + view.height);
            }
        }

        // The smaller connect button is a decision about the window's height alone: it settles
        // once per resize and flips exactly once on the way down and once on the way up.
        function test_compactButtonSettlesInOnePass() {
            fixture.setAccount({ email: "a@b.tz", email_verified: false }, null);
            fixture.setAccountPart("app_update", { windows: { version: "99.0.0", url: "https://tavovpn.co.tz/get" },
                                                  linux: { version: "99.0.0", url: "https://tavovpn.co.tz/get" } });
            fixture.setStatus("on");
            const home = createTemporaryObject(panelHomeComponent, root, { height: 1100 });
            const spy = createTemporaryObject(spyComponent, root, { target: home, signalName: "compactButtonChanged" });
            waitForRendering(home);
            verify(!home.compactButton);
            let flips = 0;
            const sweep = heights => {
                for (const h of heights) {
                    const before = home.compactButton;
                    home.height = h;
                    wait(60); // the decision runs once the layout has moved
                    spy.clear();
                    wait(150);
                    compare(spy.count, 0, "the button keeps changing size at " + h + " high");
                    if (home.compactButton !== before)
                        ++flips;
                }
            };
            const down = [];
            for (let h = 1100; h >= 500; h -= 40)
                down.push(h);
            sweep(down);
            compare(flips, 1);
            verify(home.compactButton);
            sweep(down.slice().reverse());
            compare(flips, 2);
            verify(!home.compactButton);
        }

        function test_ipCheckShowsItsWorkAndEndsWithinTheLimit() {
            fixture.script("ip-check", 200, '{"ok":true,"ip":"1.2.3.4"}', 60000);
            fixture.setTimeLimit(800);
            const home = createTemporaryObject(homeComponent, root);
            const toasts = createTemporaryObject(spyComponent, root, { target: Theme, signalName: "toastRequested" });
            const button = findChild(home, "ipCheckButton");
            const spinner = findChild(home, "ipCheckSpinner");
            mouseClick(button);
            tryVerify(() => spinner.visible);
            verify(!button.enabled);
            tryVerify(() => !spinner.visible, 5000);
            verify(button.enabled);
            compare(toasts.count, 1);
            verify(toasts.signalArguments[0][1], "an error toast");
        }

        function test_trialStartShowsItsWork() {
            fixture.setAccount({ email: "a@b.tz", email_verified: true }, {});
            fixture.script("rewards", 200, '{"ok":true,"message":"Your trial has started."}', 700);
            const home = createTemporaryObject(homeComponent, root);
            const toasts = createTemporaryObject(spyComponent, root, { target: Theme, signalName: "toastRequested" });
            const banner = findChild(home, "trialBanner");
            banner.action();
            const busy = findChild(banner, "bannerBusy");
            tryVerify(() => busy.visible);
            tryVerify(() => !busy.visible, 5000);
            compare(toasts.count, 1);
            compare(toasts.signalArguments[0][0], "Your trial has started.");
        }

        function test_pinDialogGoesWhenTheQuestionEndsElsewhere() {
            fixture.setParental({ managed: true, pin_required: true });
            fixture.setStatus("on");
            const home = createTemporaryObject(homeComponent, root);
            mouseClick(findChild(home, "connectButton"));
            let dialog = null;
            tryVerify(() => (dialog = findChild(home, "parentalPinDialog")) !== null && dialog.opened);
            // The screen's own guard gives up the question (as when the screen goes).
            findChild(home, "homeLogic").guard.cancelPin();
            tryVerify(() => findChild(home, "parentalPinDialog") === null);
            compare(fixture.app.connection.status, Connection.On);
        }

        function test_inviteTipLeavesTheUpdateActionFree() {
            fixture.setAccountPart("app_update", { windows: { version: "99.0.0", url: "https://tavovpn.co.tz/get" },
                                                  linux: { version: "99.0.0", url: "https://tavovpn.co.tz/get" } });
            const home = createTemporaryObject(panelHomeComponent, root);
            // Shown as hovering shows it (hover effects are off in a test window).
            const tip = findChild(home, "inviteTip");
            tip.open();
            tryVerify(() => tip.opened, 3000);
            const action = findChild(findChild(home, "updateBanner"), "bannerAction");
            const t = tip.contentItem.mapToItem(home, 0, 0);
            const a = action.mapToItem(home, 0, 0);
            const overlaps = t.x < a.x + action.width && a.x < t.x + tip.contentItem.width
                             && t.y < a.y + action.height && a.y < t.y + tip.contentItem.height;
            verify(!overlaps, "tip at " + t.x + "," + t.y + " over the action at " + a.x + "," + a.y);
        }
    }
}
