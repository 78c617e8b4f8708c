import QtQuick
import QtTest
import TavoVPN

// The account page: what it shows depends on the rights and the plan.
Item {
    id: root
    width: 700
    height: 2400

    Component {
        id: settingsComponent
        SettingsScreen {
            app: fixture.app
            width: 700
            height: 2400
        }
    }

    TestCase {
        name: "Settings"
        when: windowShown

        function init() { fixture.reset(); }

        function test_autoConnectOnlyWhenElevated_data() {
            return [
                { tag: "elevated", elevated: true },
                { tag: "without administrator rights", elevated: false }
            ];
        }
        function test_autoConnectOnlyWhenElevated(data) {
            fixture.setElevated(data.elevated);
            const page = createTemporaryObject(settingsComponent, root);
            compare(findChild(page, "autoConnectRow").visible, data.elevated);
        }

        function test_lockedLevels_data() {
            return [
                { tag: "free plan", capabilities: [], locked: ["ads", "family"] },
                { tag: "threat_pro", capabilities: ["threat_pro"], locked: [] }
            ];
        }
        function test_lockedLevels(data) {
            fixture.setPlan({ name: "Plan", capabilities: data.capabilities });
            const page = createTemporaryObject(settingsComponent, root);
            for (const level of ["off", "malware", "ads", "family"]) {
                const row = findChild(page, "threat_" + level);
                verify(row, level);
                const locked = data.locked.indexOf(level) >= 0;
                compare(row.iconName === "lock", locked, level);
                if (locked)
                    verify(Qt.colorEqual(row.iconColor, Theme.warning), level);
            }
            // The default level is the selected row.
            verify(findChild(page, "threat_malware").selected);
            verify(!findChild(page, "threat_off").selected);
        }
    }
}
