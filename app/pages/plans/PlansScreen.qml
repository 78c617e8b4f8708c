pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The plans page: the plan in force, payments still open, the plans of a billing cycle and
// the dedicated IP offer. PlansScreenState decides; this file draws, and shows the payment
// sheet, the payment wait and the country choice when the state asks for them.
Page {
    id: screen
    title: qsTr("Plans and payment") // what a reader says of the page; the page draws its own heading
    objectName: "plansScreen"
    required property AppState app
    // The cycle to open with: "weekly", "monthly" or "yearly".
    property string cycle: "monthly"

    background: Rectangle { color: Theme.pc.bg }

    PlansScreenState {
        id: logic
        objectName: "plansLogic"
        app: screen.app
        cycle: screen.cycle
        onToast: (text, error) => Theme.toast(text, error)
        onOpenUrl: url => Links.open(url)
        onPaySheetRequested: (plan, cycle, data, country) => {
            paySheet.createObject(screen, { app: screen.app, plan: plan, cycle: cycle, billingData: data,
                                            country: country }).open();
        }
        onWaitRequested: (reference, first, method) => {
            paymentWait.createObject(screen, { app: screen.app, reference: reference, first: first,
                                               method: method }).open();
        }
        onCountryRequested: countries => {
            countryDialog.createObject(screen, { countries: countries }).open();
        }
    }
    Component.onCompleted: logic.loadFromView()

    // The open sheet, wait or dialog, for the tests and the screenshot tour.
    property var shownSheet: null
    property var shownWait: null
    property var shownCountries: null

    Component {
        id: paySheet
        PaySheet {
            Component.onCompleted: screen.shownSheet = this
            onFinished: payment => {
                screen.shownSheet = null;
                if (payment)
                    logic.answerSheet(payment);
                else
                    logic.dismissSheet();
            }
        }
    }
    Component {
        id: paymentWait
        PaymentWait {
            Component.onCompleted: screen.shownWait = this
            onFinished: payment => {
                screen.shownWait = null;
                if (payment)
                    logic.answerWait(payment);
                else
                    logic.closeWait();
            }
        }
    }
    Component {
        id: countryDialog
        Dialog {
            background: RaisedCard {}
            id: choose
            objectName: "countryDialog"
            property var countries: []
            property string chosen: ""
            Component.onCompleted: screen.shownCountries = this
            parent: Overlay.overlay
            anchors.centerIn: Overlay.overlay
            modal: true
            focus: true
            width: Math.min(380, screen.width - 40)
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            title: qsTr("Choose the country") // what a reader says of the dialog
            header: DialogTitle { title: choose.title }
            ColumnLayout {
                readonly property int arrowKeys: Qt.Vertical
                width: parent.width
                spacing: 0
                Repeater {
                    model: choose.countries
                    delegate: ItemDelegate {
                        id: countryItem
                        required property var modelData
                        objectName: "country" + modelData.code
                        text: modelData.name
                        focusPolicy: Qt.StrongFocus
                        Layout.fillWidth: true
                        contentItem: RowLayout {
                            spacing: 12
                            CountryFlag { server: ({ code: countryItem.modelData.code.toLowerCase(), flag: "🌐" }) }
                            Label {
                                Layout.fillWidth: true
                                text: countryItem.modelData.name
                                textFormat: Text.PlainText
                                color: Theme.pc.text
                            }
                        }
                        onClicked: {
                            choose.chosen = modelData.code;
                            choose.close();
                        }
                    }
                }
            }
            onClosed: {
                logic.answerCountry(chosen);
                screen.shownCountries = null;
                destroy();
            }
        }
    }

    header: ToolBar {
        Material.background: Theme.pc.bg
        Material.foreground: Theme.pc.text
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("Back")
                contentItem: Icon { name: "arrow_back" }
                onClicked: screen.StackView.view && screen.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Plans and payment")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
            }
        }
    }

    StatusArea {
        objectName: "plansStatus"
        anchors.fill: parent
        visible: !logic.loaded
        busy: !logic.loaded && logic.error === ""
        message: logic.error
        icon: "inbox"
        onRetry: () => logic.loadFromView()
    }

    Flickable {
        id: list
        objectName: "plansList"
        anchors.fill: parent
        visible: logic.loaded
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        onDragEnded: {
            if (contentY < -70)
                logic.loadFromView();
        }

        ColumnLayout {
            id: column
            x: 20
            y: 8
            width: list.width - 40
            spacing: 12

            Rectangle {
                objectName: "currentPlan"
                Layout.fillWidth: true
                implicitHeight: currentRow.implicitHeight + 32
                radius: 16
                color: Theme.pc.card
                RowLayout {
                    id: currentRow
                    x: 18
                    width: parent.width - 36
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Icon { name: "workspace_premium"; size: 32; color: Theme.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "currentTitle"
                            Layout.fillWidth: true
                            text: logic.currentTitle
                            textFormat: Text.PlainText
                            font.weight: Font.Bold
                            font.pixelSize: 16
                            color: Theme.pc.text
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "currentSubtitle"
                            text: logic.currentSubtitle
                            textFormat: Text.PlainText
                            color: Theme.pc.muted
                        }
                    }
                }
            }

            Repeater {
                model: logic.pending
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    objectName: "pending_" + modelData.reference
                    Layout.fillWidth: true
                    implicitHeight: pendingRow.implicitHeight + 24
                    radius: 16
                    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, Theme.dark ? 0.16 : 0.14)
                    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.5)
                    RowLayout {
                        id: pendingRow
                        x: 16
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Icon { name: "hourglass_top"; color: Theme.warning }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: Theme.pc.text
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: entry.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.pc.muted
                                wrapMode: Text.Wrap
                            }
                        }
                        Button {
                            objectName: "checkButton"
                            visible: entry.modelData.checkable
                            flat: true
                            font.capitalization: Font.MixedCase
                            text: qsTr("Check")
                            Material.foreground: Theme.brand
                            onClicked: logic.followFromView(entry.modelData.reference)
                        }
                    }
                }
            }

            // The cycle: one segment each, the chosen one filled, no check mark.
            Rectangle {
                objectName: "cycleSelector"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                implicitWidth: segmentRow.implicitWidth + 8
                implicitHeight: 44
                radius: 22
                color: Theme.pc.card
                border.color: Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.35)
                Row {
                    id: segmentRow
                    readonly property int arrowKeys: Qt.Horizontal
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: logic.segments
                        delegate: T.RadioButton {
                            id: segment
                            required property var modelData
                            readonly property bool selected: modelData.value === logic.effectiveCycle
                            objectName: "segment_" + modelData.value
                            text: modelData.label
                            checked: selected
                            autoExclusive: false
                            implicitWidth: Math.max(100, contentItem.implicitWidth + 32)
                            implicitHeight: 36
                            onClicked: {
                                logic.cycle = modelData.value;
                                segment.checked = Qt.binding(() => segment.selected); // a click toggled it
                            }
                            background: Rectangle {
                                radius: 18
                                color: segment.selected ? Theme.brand
                                                        : segment.hovered ? Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.12)
                                                                          : "transparent"
                            }
                            contentItem: Label {
                                text: segment.modelData.label
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.weight: Font.DemiBold
                                color: segment.selected ? "white" : Theme.pc.text
                            }
                        }
                    }
                }
            }

            GridLayout {
                id: grid
                Layout.fillWidth: true
                // Side by side on a wide window; one card-sized column, centred, otherwise.
                Layout.maximumWidth: columns === 1 ? 560 : Number.POSITIVE_INFINITY
                Layout.alignment: Qt.AlignHCenter
                columns: column.width >= 840 ? Math.max(1, Math.min(logic.cards.length, 3)) : 1
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: logic.cards
                    delegate: PlanCard {
                        required property var modelData
                        card: modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        onBuy: logic.buyFromView(modelData.plan)
                        onWebsite: logic.openBusinessWebsite()
                    }
                }
            }

            DedicatedIpCard {
                Layout.fillWidth: true
                card: logic.dedicatedIp
                visible: card.shown === true
                onBuy: logic.buyDedicatedIpFromView()
            }
        }
    }
}
