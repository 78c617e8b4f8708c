import QtQuick
import QtQuick.Controls
import QtTest
import TavoVPN

// The window as a whole: what a session that ends leaves on screen.
Item {
    id: root
    width: 100
    height: 100

    Component {
        id: mainComponent
        Main {
            app: fixture.app
            width: 1040
            height: 760
            visible: true
        }
    }

    // Two rows; the second opens a page whose field takes the focus.
    Component {
        id: stackComponent
        PageStack {
            id: stack
            width: 400
            height: 300
            focus: true
            initialItem: Column {
                Button { objectName: "firstRow"; text: "First" }
                Button { objectName: "secondRow"; text: "Second"; onClicked: stack.pushPage(pageComponent) }
            }
        }
    }
    // The same with the window's keyboard handling, which finds the next control.
    Component {
        id: keyboardStackComponent
        PageStack {
            id: keyStack
            width: 400
            height: 300
            focus: true
            KeyboardSupport {}
            initialItem: Column {
                Button { objectName: "firstRow"; text: "First" }
                Button { objectName: "secondRow"; text: "Second"; onClicked: keyStack.pushPage(pageComponent) }
            }
        }
    }
    Component {
        id: pageComponent
        FocusScope {
            property alias field: field
            property alias back: back
            Column {
                TextField { id: field; focus: true; width: 200 }
                Button { id: back; text: "Back"; onClicked: parent.parent.StackView.view.pop() }
            }
        }
    }

    TestCase {
        name: "Main"
        when: windowShown

        function init() {
            fixture.reset();
            fixture.setAccount({ email: "a@b.tz", email_verified: true }, null);
        }

        // The service ends the session (this computer removed elsewhere) while the plans page
        // and the payment wait are open: both go at once and sign-in shows.
        function test_sessionEndedOnAPushedPage() {
            fixture.setBilling({ current: { name: "Pro", plan: "pro" }, plans: [],
                                 pending: [{ reference: "TV-1", status: "pending", description: "Pro", amount: 10000 }] },
                               { status: "pending", reference: "TV-1", message: "On its way" });
            const w = createTemporaryObject(mainComponent, root);
            tryVerify(() => findChild(findChild(w.pages, "rootScreen").item, "shellLayout") !== null);
            const plans = w.openPage("PlansScreen", { app: fixture.app });
            verify(plans);
            tryCompare(w.pages, "busy", false);
            tryVerify(() => findChild(plans, "plansLogic").loaded);
            mouseClick(findChild(findChild(plans, "pending_TV-1"), "checkButton"));
            tryVerify(() => plans.shownWait && plans.shownWait.opened);
            const wait = plans.shownWait;

            fixture.script("account", 401, '{"ok":false,"code":"token","message":"Session ended"}');
            fixture.app.account.qmlRefresh();
            tryVerify(() => !fixture.app.account.signedIn);
            // At once: the same turn of the event loop that signed out.
            compare(w.pages.depth, 1);
            verify(findChild(findChild(w.pages, "rootScreen").item, "emailField") !== null);
            tryVerify(() => wait === null || !wait.visible, 500);
            // What opened the page went with the shell: the focus is on a control of sign-in.
            const signIn = findChild(w.pages, "rootScreen").item;
            const inSignIn = item => {
                while (item && item !== signIn)
                    item = item.parent;
                return item === signIn;
            };
            tryVerify(() => w.activeFocusItem && inSignIn(w.activeFocusItem)
                            && w.activeFocusItem.activeFocusOnTab,
                      2000, "the focus is on " + w.activeFocusItem);
        }

        // The whole window, its own keyboard handling included: a page opened from home's
        // invite button and left by Escape, a click on its back button or Enter on it gives the
        // focus back to that button.
        function test_focusReturnsToTheOpener_data() {
            return [
                { tag: "Escape", how: "escape" },
                { tag: "back button clicked", how: "click" },
                { tag: "back button by Enter", how: "enter" }
            ];
        }
        function test_focusReturnsToTheOpener(data) {
            const w = createTemporaryObject(mainComponent, root);
            w.requestActivate(); // the keys go to this window
            tryVerify(() => w.active);
            const invite = () => findChild(w.pages, "inviteButton");
            tryVerify(() => invite() !== null && invite().visible);
            invite().forceActiveFocus(Qt.TabFocusReason);
            tryVerify(() => invite().activeFocus);
            keyClick(Qt.Key_Return);
            tryCompare(w.pages, "depth", 2);
            tryCompare(w.pages, "busy", false);
            const page = w.pages.currentItem;
            const back = findChild(page, "backButton");
            verify(!invite().activeFocus);
            if (data.how === "escape") {
                keyClick(Qt.Key_Escape);
            } else if (data.how === "click") {
                mouseClick(back);
            } else {
                back.forceActiveFocus(Qt.TabFocusReason);
                keyClick(Qt.Key_Return);
            }
            tryCompare(w.pages, "depth", 1);
            tryCompare(w.pages, "busy", false);
            tryVerify(() => invite().activeFocus, 2000, "the focus is on " + w.activeFocusItem);
            wait(100); // nothing takes it away once the page has gone
            verify(invite().activeFocus, "the focus is on " + w.activeFocusItem);
        }

        // When the control that opened a page is gone by the time the page goes, the focus
        // lands on the first control of what shows, not on an unnamed pane: a row that hid
        // itself while its page was open (a session that ends under a page: above).
        function test_focusWhenTheOpenerIsGone_data() {
            return [
                { tag: "back by Escape", escape: true },
                { tag: "back button", escape: false }
            ];
        }
        function test_focusWhenTheOpenerIsGone(data) {
            const stack = createTemporaryObject(keyboardStackComponent, root);
            const second = findChild(stack, "secondRow");
            second.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryCompare(stack, "depth", 2);
            tryCompare(stack, "busy", false);
            second.visible = false;
            if (data.escape)
                keyClick(Qt.Key_Escape);
            else
                mouseClick(stack.currentItem.back);
            tryCompare(stack, "depth", 1);
            tryCompare(stack, "busy", false);
            const first = findChild(stack, "firstRow");
            tryVerify(() => first.activeFocus, 2000, "the focus is on " + root.Window.activeFocusItem);
        }

        // Going back from a page opened by the keyboard leaves the focus on the control that
        // opened it, not at the start of the window; so does Escape.
        function test_backReturnsTheFocusToWhatOpenedThePage_data() {
            return [
                { tag: "back button", escape: false },
                { tag: "Escape", escape: true }
            ];
        }
        function test_backReturnsTheFocusToWhatOpenedThePage(data) {
            const stack = createTemporaryObject(stackComponent, root);
            const second = findChild(stack, "secondRow");
            second.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryCompare(stack, "depth", 2);
            const page = stack.currentItem;
            tryVerify(() => page.field.activeFocus);
            tryCompare(stack, "busy", false);
            if (data.escape)
                keyClick(Qt.Key_Escape);
            else
                mouseClick(page.back);
            tryCompare(stack, "depth", 1);
            tryCompare(stack, "busy", false);
            verify(second.activeFocus, "the focus is on " + root.Window.activeFocusItem);
        }
    }
}
