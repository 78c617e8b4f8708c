import QtQuick
import QtTest
import TavoVPN

// The shell's layout switch at 840 and the connected dot.
Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: shellComponent
        Shell {
            app: fixture.app
            height: 700
        }
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function init() { fixture.reset(); }

        function layoutOf(shell) {
            const item = findChild(shell, "shellLayout").item;
            return item.objectName === "desktopLayout" ? "desktop" : item.objectName === "narrowLayout" ? "narrow" : "";
        }

        function test_layoutSwitch_data() {
            return [
                { tag: "840 is desktop", width: 840, layout: "desktop" },
                { tag: "839 is narrow", width: 839, layout: "narrow" },
                { tag: "wide", width: 1200, layout: "desktop" },
                { tag: "small", width: 400, layout: "narrow" }
            ];
        }
        function test_layoutSwitch(data) {
            const shell = createTemporaryObject(shellComponent, root, { width: data.width });
            verify(shell);
            tryCompare(shell, "desktop", data.layout === "desktop");
            compare(layoutOf(shell), data.layout);
        }

        function test_resizeKeepsTheDestination() {
            const shell = createTemporaryObject(shellComponent, root, { width: 1000 });
            compare(layoutOf(shell), "desktop");
            mouseClick(findChild(shell, "sidebarItem1"));
            compare(shell.selected, 1);
            shell.width = 700;
            compare(layoutOf(shell), "narrow");
            compare(shell.selected, 1);
            verify(findChild(shell, "bottomItem1").current);
            mouseClick(findChild(shell, "bottomItem2"));
            shell.width = 900;
            compare(layoutOf(shell), "desktop");
            verify(findChild(shell, "sidebarItem2").current);
        }

        // The navigation's entries are checked tabs: exactly the current one is checked, after a
        // click on it, a click on the current one, and a change made elsewhere.
        function test_currentEntryIsChecked() {
            const shell = createTemporaryObject(shellComponent, root, { width: 1000 });
            const checkedOnes = () => [0, 1, 2].filter(i => findChild(shell, "sidebarItem" + i).checked);
            verify(findChild(shell, "sidebarItem0").checkable);
            compare(checkedOnes(), [shell.selected]);
            mouseClick(findChild(shell, "sidebarItem1"));
            compare(checkedOnes(), [1]);
            mouseClick(findChild(shell, "sidebarItem1"));
            compare(checkedOnes(), [1]);
            shell.selected = 2;
            compare(checkedOnes(), [2]);
        }

        function test_connectedDot() {
            const shell = createTemporaryObject(shellComponent, root, { width: 1000 });
            const dot = findChild(shell, "connectedDot");
            verify(dot);
            verify(!dot.visible);
            fixture.setStatus("on");
            verify(dot.visible);
            // Whatever destination is selected.
            mouseClick(findChild(shell, "sidebarItem2"));
            verify(dot.visible);
            fixture.setStatus("connecting");
            verify(!dot.visible);
            // The narrow layout shows no dot.
            fixture.setStatus("on");
            shell.width = 600;
            verify(!findChild(findChild(shell, "shellLayout").item, "connectedDot"));
        }
    }
}
