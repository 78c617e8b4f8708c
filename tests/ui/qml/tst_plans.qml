import QtQuick
import QtTest
import TavoVPN

// The plans page, the payment sheet and the wait: what the view itself decides.
Item {
    id: root
    width: 1040
    height: 900

    KeyboardSupport {} // Enter presses, arrows move along the days

    readonly property var plans: ({
        current: { name: "Pro", plan: "pro" },
        plans: [
            { slug: "pro", name: "Pro", price_monthly: 10000, price_weekly: 3000 },
            { slug: "business", name: "Business", price_monthly: 15000 }
        ],
        pending: [
            { reference: "TV-1", status: "pending", description: "Pro", amount: 10000 },
            { reference: "TV-2", status: "completed", description: "Pro", amount: 3000 }
        ],
        dedicated_ip: { countries: { TZ: "Tanzania" }, price_monthly: 6000 },
        payment_methods: [ { id: "mpesa", label: "M-Pesa" }, { id: "bank", label: "Bank transfer" } ],
        banks: [ "CRDB Bank", "NMB Bank" ],
        bank_instructions: "Pay to TavoVPN Ltd."
    })

    Component {
        id: plansComponent
        PlansScreen {
            app: fixture.app
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "Plans"
        when: windowShown

        function init() {
            fixture.reset();
            fixture.setBilling(root.plans, ({}));
        }
        function page(cycle) {
            const p = createTemporaryObject(plansComponent, root, { cycle: cycle || "monthly" });
            tryVerify(() => findChild(p, "plansLogic").loaded);
            return p;
        }
        // As typing ends: the text, then the edit signal the view listens to.
        function type(item, text) {
            item.text = text;
            item.textEdited();
        }
        // A click far enough from the last one not to make a double click with it.
        function click(item) {
            wait(Qt.styleHints.mouseDoubleClickInterval + 20);
            mouseClick(item);
        }
        function openSheet(p) {
            findChild(p, "plansLogic").buyFromView(findChild(p, "plansLogic").cards[0].plan);
            tryVerify(() => p.shownSheet && p.shownSheet.opened);
            return p.shownSheet;
        }

        function test_checkOnlyWhilePendingAndNoIpCardWeekly() {
            const p = page("monthly");
            verify(findChild(findChild(p, "pending_TV-1"), "checkButton").visible);
            verify(!findChild(findChild(p, "pending_TV-2"), "checkButton").visible);
            verify(findChild(p, "dedicatedIpCard").visible);
            mouseClick(findChild(p, "segment_weekly"));
            compare(findChild(p, "plansLogic").effectiveCycle, "weekly");
            verify(!findChild(p, "dedicatedIpCard").visible);
            verify(!findChild(p, "plan_business"));
        }

        // Switching the method keeps what was typed; a refused payment keeps the sheet open.
        function test_sheetKeepsInputs() {
            const p = page("monthly");
            const sheet = openSheet(p);
            const content = sheet.contentItem;
            type(findChild(content, "phone"), "0754 123 456");
            click(findChild(content, "method_bank"));
            verify(findChild(content, "bankForm").visible);
            verify(!findChild(content, "mobileForm").visible);
            type(findChild(content, "payerName"), "Neema");
            click(findChild(content, "method_mpesa"));
            compare(findChild(content, "phone").text, "0754 123 456");
            click(findChild(content, "method_bank"));
            compare(findChild(content, "payerName").text, "Neema");
            click(findChild(content, "method_mpesa"));
            verify(findChild(content, "mobileForm").visible);
            click(findChild(content, "payButton"));
            tryVerify(() => fixture.billingRequests("upgrade") === 1);
            tryVerify(() => !sheet.payState.busy);
            verify(sheet.opened);
            compare(findChild(content, "phone").text, "0754 123 456");
            sheet.close();
            tryVerify(() => p.shownSheet === null);
        }

        function test_calendarOffersOnlyTheLast60Days() {
            const p = page("monthly");
            const sheet = openSheet(p);
            const content = sheet.contentItem;
            click(findChild(content, "method_bank"));
            const before = findChild(content, "datePaidText").text;
            click(findChild(content, "datePaid"));
            const picker = findChild(sheet, "datePicker");
            tryVerify(() => picker.opened);
            verify(!findChild(picker.contentItem, "nextMonth").enabled);
            const today = new Date();
            const last = new Date(today.getFullYear(), today.getMonth() + 1, 0).getDate();
            if (today.getDate() < last) {
                click(findChild(picker.contentItem, "day_" + (today.getDate() + 1)));
                verify(picker.opened);
                compare(findChild(content, "datePaidText").text, before);
            }
            // Back month by month: the calendar stops within three months.
            let steps = 0;
            while (findChild(picker.contentItem, "previousMonth").enabled && steps < 5) {
                click(findChild(picker.contentItem, "previousMonth"));
                ++steps;
            }
            verify(steps >= 1 && steps <= 3, steps);
            const first = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 60);
            if (first.getDate() > 1) {
                click(findChild(picker.contentItem, "day_" + (first.getDate() - 1)));
                verify(picker.opened);
            }
            click(findChild(picker.contentItem, "day_" + first.getDate()));
            tryVerify(() => !picker.opened);
            compare(findChild(content, "datePaidText").text,
                    first.getDate() + "/" + (first.getMonth() + 1) + "/" + first.getFullYear());
            sheet.close();
            tryVerify(() => p.shownSheet === null);
        }

        // The days are choices: the paid date's day is the one checked, and a click or the
        // keyboard (arrows along the days, Enter) still chooses.
        function test_calendarDayIsCheckedAndChosenByClickOrKeyboard() {
            const p = page("monthly");
            const sheet = openSheet(p);
            const content = sheet.contentItem;
            click(findChild(content, "method_bank"));
            const picker = findChild(sheet, "datePicker");
            const day = d => findChild(picker.contentItem, "day_" + d);
            const checkedDays = () => {
                const out = [];
                for (let d = 1; d <= 31; ++d)
                    if (day(d) && day(d).checked)
                        out.push(d);
                return out;
            };
            const openPicker = () => {
                click(findChild(content, "datePaid"));
                tryVerify(() => picker.opened);
            };
            openPicker();
            const today = new Date();
            compare(checkedDays(), [today.getDate()]);
            verify(day(today.getDate()).checkable);
            tryVerify(() => day(today.getDate()).activeFocus); // the keyboard starts on it
            // Last month's 14th and 15th are always within the 60 days.
            click(findChild(picker.contentItem, "previousMonth"));
            compare(checkedDays(), []);
            const shown = new Date(today.getFullYear(), today.getMonth() - 1, 1);
            const text = d => d + "/" + (shown.getMonth() + 1) + "/" + shown.getFullYear();

            day(15).forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Left);
            verify(day(14).activeFocus, "the focus is on " + root.Window.activeFocusItem);
            keyClick(Qt.Key_Return);
            tryVerify(() => !picker.opened);
            compare(findChild(content, "datePaidText").text, text(14));
            openPicker();
            compare(checkedDays(), [14]);
            tryVerify(() => day(14).activeFocus);

            click(day(15));
            tryVerify(() => !picker.opened);
            compare(findChild(content, "datePaidText").text, text(15));
            openPicker();
            compare(checkedDays(), [15]);
            picker.close();
            sheet.close();
            tryVerify(() => p.shownSheet === null);
        }

        // The plan's name on "Get" is the service's text, drawn as it is.
        function test_getButtonShowsTheNameAsText() {
            const markup = JSON.parse(JSON.stringify(root.plans));
            markup.current = {};
            markup.plans[0].name = "<b>Pro</b><br>Max";
            fixture.setBilling(markup, ({}));
            const p = page("monthly");
            const label = findChild(findChild(p, "getButton"), "getLabel");
            compare(label.text, "Get <b>Pro</b><br>Max");
            compare(label.lineCount, 1);
        }

        // The name on the account capitalises its words as it is typed, and pasted lines join.
        function test_payerNameCapitalisesAndStaysOneLine() {
            const p = page("monthly");
            const sheet = openSheet(p);
            const content = sheet.contentItem;
            click(findChild(content, "method_bank"));
            const field = findChild(content, "payerName");
            field.forceActiveFocus();
            keyClick(Qt.Key_N);
            keyClick(Qt.Key_E);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_M);
            compare(field.text, "Ne M");
            compare(sheet.payState.payerName, "Ne M");
            type(field, "Ne Mu\nshi");
            compare(sheet.payState.payerName, "Ne Mu shi");
            sheet.close();
            tryVerify(() => p.shownSheet === null);
        }

        // A bank transfer's wait speaks of our check and shows the reference to quote; mobile
        // money's asks for the phone.
        function test_waitWordsFollowTheMethod_data() {
            return [
                { tag: "bank", method: "bank", title: "We are checking your transfer",
                  close: "Close (we keep checking)", reference: true },
                { tag: "mobile money", method: "mpesa", title: "Check your phone",
                  close: "Close (it still counts when you pay)", reference: false }
            ];
        }
        function test_waitWordsFollowTheMethod(data) {
            const withMethod = JSON.parse(JSON.stringify(root.plans));
            withMethod.pending[0].method = data.method;
            fixture.setBilling(withMethod, { status: "pending", reference: "TV-1" });
            const p = page("monthly");
            mouseClick(findChild(findChild(p, "pending_TV-1"), "checkButton"));
            tryVerify(() => p.shownWait && p.shownWait.opened);
            const dialog = p.shownWait;
            compare(findChild(dialog.header, "waitTitle").text, data.title);
            compare(findChild(dialog.footer, "closeWait").text, data.close);
            const box = findChild(dialog.contentItem, "referenceBox");
            compare(box.visible, data.reference);
            if (data.reference) {
                const reference = findChild(box, "waitReference");
                compare(reference.text, "TV-1");
                compare(reference.textFormat, TextEdit.PlainText);
                verify(reference.readOnly);
                verify(reference.selectByMouse);
            }
            mouseClick(findChild(dialog.footer, "closeWait"));
            tryVerify(() => p.shownWait === null);
        }

        // Tapping outside leaves the wait open; its button closes it with no result.
        function test_waitClosesOnlyByItsButton() {
            fixture.setBilling(root.plans, { status: "pending", reference: "TV-1", message: "On its way" });
            const p = page("monthly");
            mouseClick(findChild(findChild(p, "pending_TV-1"), "checkButton"));
            tryVerify(() => p.shownWait && p.shownWait.opened);
            const dialog = p.shownWait;
            tryVerify(() => fixture.billingRequests("status") >= 1);
            tryCompare(findChild(dialog.contentItem, "waitMessage"), "text", "On its way");
            mouseClick(root, 10, 10);
            wait(300);
            verify(dialog.opened);
            mouseClick(findChild(dialog.footer, "closeWait"));
            tryVerify(() => p.shownWait === null);
        }
    }
}
