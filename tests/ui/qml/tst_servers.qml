import QtQuick
import QtTest
import TavoVPN

// The server list as it draws: scrolling under its heading, and a search that finds nothing.
Item {
    id: root
    width: 420
    height: 600

    // The card the list sits on in the wide layout: nothing of the list may show on it.
    Rectangle {
        id: card
        anchors.fill: parent
        color: "#123456"
    }
    Component {
        id: screenComponent
        ServersScreen {
            app: fixture.app
            embedded: true
            y: 100
            width: 380
            height: 480
        }
    }

    function servers(count) {
        const list = [];
        for (let i = 0; i < count; ++i)
            list.push({ id: i + 1, name: "City " + (i + 1), country: "Tanzania", country_code: "TZ",
                        latency_ms: 10 + i, load_percent: 20, status: "online",
                        wireguard_ready: true, allowed: true });
        return list;
    }

    TestCase {
        name: "Servers"
        when: windowShown

        function init() { fixture.reset(); }

        function test_scrolledRowsStayBelowTheHeading() {
            fixture.setServers(root.servers(12));
            const screen = createTemporaryObject(screenComponent, root);
            const list = findChild(screen, "serverList");
            tryVerify(() => list.contentHeight > list.height + 400);
            list.contentY = 400;
            waitForRendering(screen);
            // Under the heading and above the page, where a scrolled row would stand, only
            // the heading and the card show.
            const shot = grabImage(root);
            const top = Math.round(list.mapToItem(root, 0, 0).y);
            for (const x of [24, 190, 340]) {
                verify(Qt.colorEqual(shot.pixel(x, top - 4), Theme.pc.card),
                       "under the heading at " + x + ": " + shot.pixel(x, top - 4));
                verify(Qt.colorEqual(shot.pixel(x, 90), card.color),
                       "above the page at " + x + ": " + shot.pixel(x, 90));
            }
        }

        function test_searchWithoutMatchSaysSoAndClears() {
            fixture.setServers(root.servers(3));
            const screen = createTemporaryObject(screenComponent, root);
            const field = findChild(screen, "searchField");
            const clear = findChild(screen, "clearSearch");
            const none = findChild(screen, "noMatch");
            verify(!clear.visible);
            field.forceActiveFocus();
            keyClick(Qt.Key_Z);
            keyClick(Qt.Key_Q);
            tryVerify(() => none.visible);
            verify(clear.visible);
            mouseClick(clear);
            compare(field.text, "");
            verify(!none.visible);
            // A search that finds something shows its rows, not the notice.
            field.forceActiveFocus();
            keyClick(Qt.Key_C);
            tryVerify(() => findChild(screen, "allServers").count === 3);
            verify(!none.visible);
        }
    }
}
