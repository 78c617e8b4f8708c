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
