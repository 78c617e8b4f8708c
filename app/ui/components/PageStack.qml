import QtQuick
import QtQuick.Controls
import TavoVPN

// The pages opened over the window, one on another. Escape goes back from a page, as its
// back button does (sheets and dialogs close on Escape themselves); going back puts the
// focus again on the control that opened the page (the row, the button), so a keyboard
// user goes on where they were.
StackView {
    id: stack

    // Pushes the page named `page` ("PlansScreen"); null when it cannot be made.
    function openPage(page, properties) {
        const url = Pages.url(page);
        const component = url.toString() ? Qt.createComponent(url) : null;
        if (!component || component.status !== Component.Ready) {
            console.warn("page not available:", page, component ? component.errorString() : "");
            return null;
        }
        return pushPage(component, properties);
    }
    function pushPage(component, properties) {
        const from = stack.Window.activeFocusItem;
        const page = stack.push(component, properties || {});
        if (page)
            returnFocus.push(from);
        return page;
    }

    // The focused control when each page above the first was opened.
    property var returnFocus: []
    property Item focusAfterPop: null
    property bool focusPending: false
    function giveFocusBack() {
        if (!focusPending)
            return;
        const item = focusAfterPop;
        if (!busy) {
            focusPending = false;
            focusAfterPop = null;
        }
        if (item && item.visible && item.enabled) {
            item.forceActiveFocus(Qt.TabFocusReason);
        } else if (currentItem) {
            // The opener hid itself or went (signed in or out meanwhile): the page's first
            // control, not the page itself, which a reader cannot name.
            const first = currentItem.nextItemInFocusChain(true);
            let inside = first;
            while (inside && inside !== currentItem)
                inside = inside.parent;
            if (first && inside)
                first.forceActiveFocus(Qt.TabFocusReason);
        }
    }
    onDepthChanged: {
        let popped = false;
        let item = null;
        while (returnFocus.length > Math.max(0, depth - 1)) {
            item = returnFocus.pop();
            popped = true;
        }
        if (popped) {
            focusAfterPop = item;
            focusPending = true;
            // After the view has given the focus to its new current item itself.
            Qt.callLater(giveFocusBack);
        }
    }
    // The transition of the page going away may move the focus: set again once done.
    onBusyChanged: {
        if (!busy)
            Qt.callLater(giveFocusBack);
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = stack.depth > 1;
        if (event.accepted)
            stack.pop();
    }
}
