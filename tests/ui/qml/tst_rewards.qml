import QtQuick
import QtTest
import TavoVPN

// The rewards page: what shows for an overview with parts missing, and for each friend.
Item {
    id: root
    width: 700
    height: 1400

    Component {
        id: rewardsComponent
        RewardsScreen {
            app: fixture.app
            width: 700
            height: 1400
        }
    }

    Component {
        id: fallbackComponent
        LinkFallback {}
    }

    TestCase {
        name: "Rewards"
        when: windowShown

        function init() { fixture.reset(); }

        function test_missingPartsShowZeroAndNoFriends() {
            fixture.setAnswer("rewards", { code: "JUMA42" });
            const page = createTemporaryObject(rewardsComponent, root);
            const list = findChild(page, "rewardsList");
            tryCompare(list, "visible", true);
            verify(!findChild(page, "rewardsStatus").visible);
            compare(findChild(page, "codeText").text, "JUMA42");
            for (const name of ["joinedTile", "paidTile", "daysTile"])
                compare(findChild(findChild(page, name), "tileValue").text, "0", name);
            const none = findChild(page, "noFriends");
            verify(none.visible);
            compare(none.text, "No friends yet. Share your code!");
            verify(findChild(page, "friend_0") === null);
        }

        function test_friends() {
            fixture.setAnswer("rewards", {
                code: "NEEMA7", friend_trial_days: 14, reward_days: 30, joined: 3, paid: 1, days_earned: 30,
                friends: [
                    { name: "<b>Daudi</b> <img src='x'>", status: "joined" },
                    { name: "", status: "rewarded", reward_days: 30 },
                    { name: "Peter", status: "capped" }
                ]
            });
            const page = createTemporaryObject(rewardsComponent, root);
            tryVerify(() => findChild(page, "friend_2") !== null);
            verify(!findChild(page, "noFriends").visible);
            compare(findChild(findChild(page, "paidTile"), "tileValue").text, "1");
            compare(findChild(page, "rewardsHeadline").text,
                    "Friends get 14 days free. When they pay, you get 30 days free.");

            const marked = findChild(page, "friend_0");
            const name = findChild(marked, "friendName");
            compare(name.text, "<b>Daudi</b> <img src='x'>");
            compare(name.textFormat, Text.PlainText);
            compare(findChild(marked, "friendInitial").text, "<");
            compare(findChild(marked, "friendInitial").textFormat, Text.PlainText);
            compare(findChild(marked, "friendLine").text, "Joined, not paid yet");

            const nameless = findChild(page, "friend_1");
            compare(findChild(nameless, "friendInitial").text, "?");
            compare(findChild(nameless, "friendLine").text, "Paid: +30 days for you");
            compare(findChild(findChild(page, "friend_2"), "friendLine").text,
                    "Paid (yearly reward limit reached)");
        }

        function test_errorUntilAnOverviewIsHeld() {
            fixture.setAnswer("rewards", { message: "Seva haipatikani" }, 503);
            const page = createTemporaryObject(rewardsComponent, root);
            const status = findChild(page, "rewardsStatus");
            tryCompare(status, "busy", false);
            verify(!findChild(page, "rewardsList").visible);
            compare(findChild(status, "statusMessage").text, "Seva haipatikani");
            fixture.setAnswer("rewards", { code: "JUMA42" });
            mouseClick(findChild(status, "retryButton"));
            tryCompare(findChild(page, "rewardsList"), "visible", true);
        }

        // The WhatsApp button hands the browser the share text whole, whatever it holds;
        // without a browser the address is offered instead.
        function test_whatsAppShare_data() {
            return [
                { tag: "a browser", browser: true },
                { tag: "no browser", browser: false }
            ];
        }
        function test_whatsAppShare(data) {
            const text = "Karibu TavoVPN! Code: JUMA42 & 50% off #vpn https://tavovpn.co.tz/r?c=JUMA42+1";
            fixture.setAnswer("rewards", { code: "JUMA42", share_text: text });
            fixture.setBrowser(data.browser);
            const page = createTemporaryObject(rewardsComponent, root);
            const fallback = createTemporaryObject(fallbackComponent, root);
            const button = findChild(page, "whatsAppButton");
            tryCompare(button, "visible", true);
            mouseClick(button);
            compare(fixture.lastOpenedHost(), "wa.me");
            compare(fixture.lastOpenedQuery("text"), text);
            compare(fallback.visible, !data.browser);
            if (!data.browser)
                verify(findChild(fallback, "linkAddress").text.startsWith("https://wa.me/?text=Karibu%20TavoVPN"));
        }
    }
}
