import QtQuick
import QtTest
import TavoVPN

// The free bundle card on home and the free plan choices sheet.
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

    readonly property var dar: ({ id: 1, name: "Dar es Salaam", country: "Tanzania", country_code: "TZ",
                                  latency_ms: 42, load_percent: 17, status: "online",
                                  wireguard_ready: true, allowed: true })
    readonly property var bundle: ({ daily_mb: 500, bonus_mb: 0, used_mb: 450, remaining_mb: 50,
                                     session_minutes: 30, emergency_minutes: 10, emergency_available: true })

    TestCase {
        name: "FreePlan"
        when: windowShown

        function init() { fixture.reset(); }

        function test_cardShowsWithTheBundle() {
            const home = createTemporaryObject(homeComponent, root);
            const card = findChild(home, "freeBundleCard");
            verify(!card.visible, "no bundle: no card");
            fixture.setAccountPart("free", root.bundle);
            verify(card.visible);
            compare(findChild(card, "bundleAmounts").text, "450 MB / 500 MB");
            const track = findChild(card, "bundleTrack");
            const fill = findChild(card, "bundleFill");
            verify(track.width > 0);
            fuzzyCompare(fill.width, track.width * 0.9, 0.5);
            verify(Qt.colorEqual(fill.color, Theme.warning));
            verify(!findChild(card, "bundleStreak").visible, "no streak: no line");
            fixture.setAccountPart("streak", { days: 2, target: 7, reward_days: 1 });
            const streak = findChild(card, "bundleStreak");
            verify(streak.visible);
            compare(streak.text, "🔥 Streak: 2/7 days in a row → 1 day of Pro free");
            fixture.setAccountPart("streak", { days: 2, target: 0, reward_days: 1 });
            verify(!streak.visible, "no target: no line");
            fixture.setAccountPart("free", undefined);
            verify(!card.visible);
        }

        function test_optionRunsAfterTheSheetCloses() {
            fixture.setServers([root.dar]);
            fixture.setAccountPart("free", root.bundle);
            const home = createTemporaryObject(homeComponent, root);
            const sheet = home.showFreeChoices(Connection.Ended);
            tryCompare(sheet, "opened", true);
            compare(findChild(sheet.contentItem, "choicesTitle").text, "Your free session has ended");
            verify(findChild(sheet.contentItem, "choice" + FreeChoicesState.Emergency) === null,
                   "connecting again is offered, so Dharura is not");
            const again = findChild(sheet.contentItem, "choice" + FreeChoicesState.ConnectAgain);
            verify(again);
            let shownWhenRun = null;
            const seen = () => { if (shownWhenRun === null) shownWhenRun = sheet ? sheet.visible : false; };
            fixture.app.connection.statusChanged.connect(seen);
            mouseClick(again);
            compare(fixture.app.connection.status, Connection.Off, "nothing runs before the sheet is closed");
            tryCompare(fixture.app.connection, "status", Connection.On);
            fixture.app.connection.statusChanged.disconnect(seen);
            compare(shownWhenRun, false);
        }

        function test_trialAnswerReachesTheToasterAfterTheSheet() {
            fixture.setAccount({ email: "a@b.tz", email_verified: true }, {});
            fixture.setAccountPart("free", root.bundle);
            const home = createTemporaryObject(homeComponent, root);
            const sheet = home.showFreeChoices(Connection.Bundle);
            tryCompare(sheet, "opened", true);
            const toasts = signalSpy.createObject(root, { target: Theme, signalName: "toastRequested" });
            mouseClick(findChild(sheet.contentItem, "choice" + FreeChoicesState.Trial));
            toasts.wait(5000);
            compare(toasts.signalArguments[0][0], "not here"); // the service's refusal
            compare(toasts.signalArguments[0][1], true);
            toasts.destroy();
        }

        function test_comeBackTomorrowOnlyCloses() {
            fixture.setServers([root.dar]);
            fixture.setAccountPart("free", root.bundle);
            const home = createTemporaryObject(homeComponent, root);
            let sheet = home.showFreeChoices(Connection.Bundle);
            tryCompare(sheet, "opened", true);
            const closed = signalSpy.createObject(root, { target: sheet, signalName: "closed" });
            mouseClick(findChild(sheet.contentItem, "comeBackTomorrow"));
            closed.wait();
            wait(50);
            compare(fixture.app.connection.status, Connection.Off);
            closed.destroy();
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
