import QtQuick
import QtQuick.Controls
import QtTest
import TavoVPN

// The support pages draw what only they decide: plain text for everything people write,
// the status colours, the actions that depend on the ticket's or the chat's state, and the
// sides and names of the bubbles.
Item {
    id: root
    width: 800
    height: 700

    Component {
        id: supportComponent
        SupportScreen {
            app: fixture.app
            width: 800
            height: 700
        }
    }
    Component {
        id: ticketComponent
        TicketView {
            app: fixture.app
            ticketId: 7
            width: 800
            height: 700
        }
    }
    Component {
        id: newTicketComponent
        NewTicket {
            app: fixture.app
            width: 800
            height: 700
        }
    }
    Component {
        id: stackComponent
        StackView {
            width: 800
            height: 700
        }
    }
    Component {
        id: blankPage
        Item {}
    }
    SignalSpy {
        id: finishedSpy
        signalName: "finished"
    }
    Component {
        id: chatComponent
        ChatScreen {
            app: fixture.app
            width: 800
            height: 700
        }
    }

    TestCase {
        name: "Support"
        when: windowShown

        function init() { fixture.reset(); }

        // Every item named `name` under `item`, in tree order.
        function findAll(item, name) {
            let found = [];
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.objectName === name)
                    found.push(child);
                found = found.concat(findAll(child, name));
            }
            return found;
        }

        readonly property string html: "<b>Bold</b> <img src=\"http://192.0.2.1/x.png\">"

        function test_ticketList_data() {
            return [
                { tag: "open", status: "open", colour: Theme.accent },
                { tag: "answered", status: "answered", colour: Theme.success },
                { tag: "pending", status: "pending", colour: Theme.warning }
            ];
        }
        function test_ticketList(data) {
            fixture.setAnswer("support", { tickets: [{ id: 5, subject: html, updated_at: "2026-12-01 10:00",
                                                       messages: 2, status: data.status }] });
            const page = createTemporaryObject(supportComponent, root);
            tryVerify(() => findChild(page, "ticket_5") !== null);
            const row = findChild(page, "ticket_5");
            const subject = findChild(row, "ticketSubject");
            compare(subject.text, html);
            compare(subject.textFormat, Text.PlainText);
            compare(findChild(row, "ticketLine").text, "#5 · 2026-12-01 · 2 messages");
            verify(Qt.colorEqual(findChild(row, "ticketStatus").color, data.colour));
            verify(!findChild(page, "noTickets").visible);
        }

        function test_emptyAndFailedLists() {
            fixture.setAnswer("support", { tickets: [] });
            let page = createTemporaryObject(supportComponent, root);
            const empty = findChild(page, "noTickets");
            tryVerify(() => empty.visible);
            verify(!findChild(empty, "retryButton").visible);
            verify(!findChild(page, "ticketsStatus").visible);
            page.destroy();

            fixture.setAnswer("support", { message: "Desk unreachable" }, 503);
            page = createTemporaryObject(supportComponent, root);
            const failed = findChild(page, "ticketsStatus");
            tryVerify(() => findChild(failed, "statusMessage").text === "Desk unreachable");
            verify(failed.visible);
            verify(findChild(failed, "retryButton").visible);
        }

        function test_ticketPage_data() {
            return [
                { tag: "open", status: "open", canClose: true, hint: "Write a reply" },
                { tag: "closed", status: "closed", canClose: false, hint: "Reply to open it again" }
            ];
        }
        function test_ticketPage(data) {
            fixture.setAnswer("support", {
                ticket: { subject: html, status: data.status },
                messages: [{ message: html, staff: false, from: "Neema", at: "2026-12-01 10:00" },
                           { message: "We are on it", staff: true, from: html, at: "2026-12-01 10:05" }]
            });
            const page = createTemporaryObject(ticketComponent, root);
            tryCompare(findChild(page, "pageTitle"), "text", html);
            compare(findChild(page, "pageTitle").textFormat, Text.PlainText);
            compare(findChild(page, "closeTicketButton").visible, data.canClose);
            compare(findChild(page, "composerField").placeholderText, data.hint);
            tryVerify(() => findAll(page, "bubble").length === 2);
            const bubbles = findAll(page, "bubble");
            const texts = findAll(page, "bubbleText");
            compare(texts[0].text, html);
            compare(texts[0].textFormat, TextEdit.PlainText);
            // The user's own at the right, the staff's at the left under the name.
            verify(bubbles[0].x > bubbles[1].x);
            const authors = findAll(page, "bubbleAuthor");
            verify(!authors[0].visible);
            verify(authors[1].visible);
            compare(authors[1].text, html);
            compare(authors[1].textFormat, Text.PlainText);
        }

        function test_chat_data() {
            return [
                { tag: "open chat, staff online", chat: { status: "open" }, online: true, end: true,
                  subtitle: "Staff online" },
                { tag: "no chat, staff away", chat: null, online: false, end: false,
                  subtitle: "Offline: we reply here and by email" },
                { tag: "closed chat", chat: { status: "closed" }, online: true, end: false,
                  subtitle: "Staff online" }
            ];
        }
        function test_chat(data) {
            fixture.setAnswer("chat", {
                messages: [{ id: 1, from: "customer", body: html, time: "10:00" },
                           { id: 2, from: "staff", body: "Hello" },
                           { id: 3, from: "system", body: "Away notice", name: "Robot" }],
                last_id: 3, staff_online: data.online, chat: data.chat
            });
            const page = createTemporaryObject(chatComponent, root);
            tryVerify(() => findAll(page, "bubble").length === 3);
            compare(findChild(page, "endChatButton").visible, data.end);
            compare(findChild(page, "pageSubtitle").text, data.subtitle);
            verify(!findChild(page, "chatEmpty").visible);
            const texts = findAll(page, "bubbleText");
            compare(texts[0].text, html);
            compare(texts[0].textFormat, TextEdit.PlainText);
            const authors = findAll(page, "bubbleAuthor");
            verify(!authors[0].visible);
            compare(authors[1].text, "TavoVPN"); // a staff message without a name
            verify(authors[1].visible);
            verify(!authors[2].visible);        // neither side: no name
            const bubbles = findAll(page, "bubble");
            verify(bubbles[0].x > bubbles[1].x);
            compare(bubbles[1].x, bubbles[2].x);
        }

        // Back from a ticket page the list reloads; back from the chat it does not.
        function test_listReloadsAfterATicket() {
            fixture.setAnswer("support", { tickets: [{ id: 1, subject: "First", status: "open" }] });
            const stack = createTemporaryObject(stackComponent, root);
            const page = stack.push(supportComponent);
            tryVerify(() => findChild(page, "ticket_1") !== null);
            fixture.setAnswer("support", { tickets: [{ id: 2, subject: "Second", status: "open" }] });
            page.away = "chat";
            stack.push(blankPage);
            stack.pop(null, StackView.Immediate);
            wait(200);
            verify(findChild(page, "ticket_1") !== null);
            page.away = "ticket";
            stack.push(blankPage);
            stack.pop(null, StackView.Immediate);
            tryVerify(() => findChild(page, "ticket_2") !== null);
        }

        // The form closes with true once the service made the ticket; blanks send nothing.
        function test_newTicketCloses() {
            fixture.setAnswer("support", { message: "Ticket #9 is open." });
            const page = createTemporaryObject(newTicketComponent, root);
            finishedSpy.clear();
            finishedSpy.target = page;
            const form = findChild(page, "newTicketState");
            compare(findChild(page, "topicChoice").currentText, "Technical");
            form.subject = "Slow";
            mouseClick(findChild(page, "sendTicketButton"));
            wait(300);
            compare(finishedSpy.count, 0);
            form.description = "Since Monday";
            mouseClick(findChild(page, "sendTicketButton"));
            finishedSpy.wait(3000);
            compare(finishedSpy.signalArguments[0][0], true);
        }

        // The service's topics go from the list page to the new ticket page as they are.
        function test_newTicketTakesTheListTopics() {
            fixture.setAnswer("support", { tickets: [], categories: { account: "Account help", refund: "Refund" } });
            const list = createTemporaryObject(supportComponent, root);
            const logic = findChild(list, "supportState");
            tryVerify(() => logic.loaded);
            const page = createTemporaryObject(newTicketComponent, root, { categories: logic.categories });
            const topic = findChild(page, "topicChoice");
            compare(topic.count, 2);
            compare(topic.currentText, "Account help");
            topic.currentIndex = 1;
            topic.activated(1);
            compare(findChild(page, "newTicketState").shownIndex, 1);
            compare(topic.currentText, "Refund");
        }

        // In a ticket reply and in the chat: Enter sends, Shift+Enter starts a new line,
        // Tab moves on without typing a tab.
        function test_composerKeys_data() {
            return [
                { tag: "ticket", endpoint: "support", action: "reply", field: "message",
                  component: ticketComponent,
                  answer: { ticket: { subject: "Slow", status: "open" }, messages: [] } },
                { tag: "chat", endpoint: "chat", action: "send", field: "body",
                  component: chatComponent,
                  answer: { messages: [], last_id: 0, staff_online: true, chat: null } }
            ];
        }
        function test_composerKeys(data) {
            fixture.setAnswer(data.endpoint, data.answer);
            const page = createTemporaryObject(data.component, root);
            const field = findChild(page, "composerField");
            tryVerify(() => field.visible);
            const sent = () => fixture.requests(data.endpoint).filter(r => r.action === data.action);
            field.forceActiveFocus();
            keyClick(Qt.Key_H);
            keyClick(Qt.Key_I);
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            keyClick(Qt.Key_Y);
            keyClick(Qt.Key_O);
            compare(field.text, "hi\nyo");
            wait(200);
            compare(sent().length, 0);
            keyClick(Qt.Key_Tab);
            verify(!field.activeFocus);
            compare(field.text, "hi\nyo");
            field.forceActiveFocus();
            keyClick(Qt.Key_Backtab);
            verify(!field.activeFocus);
            field.forceActiveFocus();
            keyClick(Qt.Key_Enter); // the keypad's Enter too
            tryVerify(() => sent().length === 1);
            compare(sent()[0][data.field], "hi\nyo");
            tryCompare(field, "text", "");
            verify(field.activeFocus); // ready for the next message
        }

        function test_emptyChat() {
            fixture.setAnswer("chat", { messages: [], last_id: 0, staff_online: true, chat: null });
            const page = createTemporaryObject(chatComponent, root);
            const empty = findChild(page, "chatEmpty");
            tryVerify(() => empty.visible);
            compare(findChild(empty, "statusMessage").text,
                    "Write your question. A TavoVPN staff member will answer.");
            verify(!findChild(empty, "retryButton").visible);
            compare(findChild(page, "composerField").placeholderText, "Write a message");
        }
    }
}
