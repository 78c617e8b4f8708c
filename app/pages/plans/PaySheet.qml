pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The payment sheet: how to pay and what that method needs. Made fresh for each purchase
// and destroyed on close; `finished` carries the service's payment (an empty one when the
// service took the request without describing it), or null when dismissed.
Drawer {
    id: sheet
    objectName: "paySheet"
    property AppState app
    property var plan // a payPlan
    property string cycle: "monthly"
    property var billingData // a payOptions
    property string country: ""
    property alias payState: pay
    property var result: null
    signal finished(var payment)

    edge: Qt.BottomEdge
    parent: Overlay.overlay
    width: parent ? parent.width : 400
    height: parent ? Math.min(content.implicitHeight + 48, parent.height - 24) : content.implicitHeight + 48
    modal: true
    focus: true
    // What a reader says of the sheet.
    onAboutToShow: Theme.nameSheet(sheet, pay.title)
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle { color: Theme.pc.card; radius: 16 }
    onClosed: {
        sheet.finished(sheet.result);
        sheet.destroy();
    }

    PaySheetState {
        id: pay
        app: sheet.app
        plan: sheet.plan
        cycle: sheet.cycle
        data: sheet.billingData
        country: sheet.country
        onToast: (text, error) => Theme.toast(text, error)
        onPaid: payment => {
            sheet.result = payment;
            sheet.close();
        }
    }

    component Field: OneLineField {
        Accessible.name: placeholderText
        Layout.fillWidth: true
        color: Theme.pc.text
        selectByMouse: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        // Room for an on-screen keyboard, so the fields stay in view above it.
        contentHeight: content.implicitHeight + 48 + Qt.inputMethod.keyboardRectangle.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            y: 24
            width: Math.min(parent.width - 48, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: pay.title
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.pc.text
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "sheetAmount"
                text: pay.amountText
                font.pixelSize: 28
                font.weight: Font.ExtraBold
                color: Theme.accent
            }
            Label {
                text: qsTr("Pay with")
                color: Theme.pc.muted
                visible: pay.methods.length > 0
            }
            Flow {
                readonly property int arrowKeys: Qt.Horizontal | Qt.Vertical
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: pay.methods
                    delegate: T.RadioButton {
                        id: chip
                        required property var modelData
                        readonly property bool selected: modelData.id === pay.method
                        objectName: "method_" + modelData.id
                        text: modelData.label
                        checked: selected
                        autoExclusive: false
                        implicitWidth: contentItem.implicitWidth + 28
                        implicitHeight: 34
                        onClicked: {
                            pay.method = modelData.id;
                            chip.checked = Qt.binding(() => chip.selected); // a click toggled it
                        }
                        background: Rectangle {
                            radius: 10
                            color: chip.selected ? Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.2) : "transparent"
                            border.color: chip.selected ? Theme.brand : Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.5)
                        }
                        contentItem: Label {
                            text: chip.modelData.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: chip.selected ? Theme.brand : Theme.pc.text
                            font.weight: chip.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }

            // Bank transfer. Both forms stay made, so switching keeps what was typed.
            ColumnLayout {
                objectName: "bankForm"
                Layout.fillWidth: true
                visible: pay.isBank
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    visible: pay.bankInstructions !== ""
                    implicitHeight: instructions.implicitHeight + 24
                    radius: 12
                    color: Theme.pc.field
                    TextEdit {
                        id: instructions
                        objectName: "bankInstructions"
                        // Selectable text is no accessible object of its own: it is made one.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: pay.bankInstructions
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: Theme.pc.text
                        selectionColor: Theme.brand
                        font.pixelSize: 13
                    }
                }
                ChoiceBox {
                    id: bankBox
                    objectName: "bankBox"
                    Layout.fillWidth: true
                    model: pay.banks
                    currentIndex: -1
                    displayText: currentIndex < 0 ? qsTr("Bank you paid from") : currentText
                    onActivated: index => pay.bank = pay.banks[index]
                }
                OneLineField {
                    objectName: "payerName"
                    Accessible.name: placeholderText
                    Layout.fillWidth: true
                    color: Theme.pc.text
                    placeholderText: qsTr("Name on the account")
                    inputMethodHints: Qt.ImhNoPredictiveText
                    // A word's first letter becomes a capital as it is typed at the end, as
                    // the name at sign-up does; other edits stand. The capital keeps the
                    // length, so the cursor stays.
                    onEdited: typed => {
                        const shown = Typing.capitalised(pay.payerName, typed);
                        pay.payerName = shown;
                        if (text !== shown) {
                            const at = cursorPosition;
                            text = shown;
                            cursorPosition = at;
                        }
                    }
                }
                Field {
                    objectName: "bankReference"
                    placeholderText: qsTr("Reference on the bank slip")
                    onEdited: typed => pay.bankReference = typed
                }
                ItemDelegate {
                    objectName: "datePaid"
                    text: qsTr("Date paid")
                    Accessible.description: pay.paidOnText
                    focusPolicy: Qt.StrongFocus
                    Layout.fillWidth: true
                    onClicked: datePicker.open()
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: "calendar_today"; color: Theme.pc.muted }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Date paid")
                            color: Theme.pc.text
                        }
                        Label {
                            objectName: "datePaidText"
                            text: pay.paidOnText
                            color: Theme.pc.text
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Field {
                    objectName: "note"
                    placeholderText: qsTr("Note (optional)")
                    onEdited: typed => pay.note = typed
                }
            }

            // Mobile money.
            ColumnLayout {
                objectName: "mobileForm"
                Layout.fillWidth: true
                visible: !pay.isBank
                spacing: 6
                Label {
                    text: qsTr("Mobile money number")
                    color: Theme.pc.muted
                    font.pixelSize: 12
                }
                Field {
                    objectName: "phone"
                    Accessible.name: qsTr("Mobile money number") // the label above, not the pattern
                    placeholderText: "07XX XXX XXX"
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    leftPadding: 40
                    onEdited: typed => pay.phone = typed
                    Icon {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "phone"
                        size: 20
                        color: Theme.pc.muted
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("A PIN prompt will appear on that phone. Enter your PIN to pay.")
                    color: Theme.pc.muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }

            FilledButton {
                objectName: "payButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: pay.buttonText
                busy: pay.busy
                enabled: !pay.busy
                onClicked: pay.payFromView()
            }
        }
    }

    // The date paid: months from 60 days ago to this one, days outside that greyed out.
    Popup {
        id: datePicker
        objectName: "datePicker"
        parent: Overlay.overlay
        anchors.centerIn: Overlay.overlay
        modal: true
        focus: true
        padding: 16
        Material.background: Theme.pc.card
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }
        property int year: 2000
        property int month: 1 // from 1
        readonly property bool atFirst: year === pay.calendar.firstYear && month === pay.calendar.firstMonth
        readonly property bool atLast: year === pay.calendar.lastYear && month === pay.calendar.lastMonth
        onAboutToShow: {
            year = pay.calendar.year;
            month = pay.calendar.month;
            Theme.nameSheet(datePicker, qsTr("Date paid")); // what a reader says of it
        }
        // As in any group of choices, the keyboard starts on the chosen one.
        onOpened: {
            const cells = grid.contentItem.children;
            for (let i = 0; i < cells.length; ++i)
                if (cells[i].chosen === true) {
                    cells[i].forceActiveFocus(Qt.TabFocusReason);
                    break;
                }
        }
        function step(by) {
            let m = month + by, y = year;
            if (m < 1) { m = 12; y -= 1; }
            if (m > 12) { m = 1; y += 1; }
            year = y;
            month = m;
        }
        background: Rectangle { color: Theme.pc.card; radius: 16 }

        ColumnLayout {
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "previousMonth"
                    Accessible.name: qsTr("Previous month")
                    enabled: !datePicker.atFirst
                    contentItem: Icon { name: "chevron_left"; opacity: parent.enabled ? 1 : 0.3 }
                    onClicked: datePicker.step(-1)
                }
                Label {
                    objectName: "monthTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: grid.title
                    font.weight: Font.DemiBold
                    color: Theme.pc.text
                }
                ToolButton {
                    objectName: "nextMonth"
                    Accessible.name: qsTr("Next month")
                    enabled: !datePicker.atLast
                    contentItem: Icon { name: "chevron_right"; opacity: parent.enabled ? 1 : 0.3 }
                    onClicked: datePicker.step(1)
                }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
                locale: grid.locale
                delegate: Label {
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.pc.muted
                    font.pixelSize: 12
                }
            }
            MonthGrid {
                id: grid
                objectName: "monthGrid"
                Layout.fillWidth: true // the days under their weekday names, however long
                year: datePicker.year
                month: datePicker.month - 1
                locale: Qt.locale(sheet.app && sheet.app.preferences.language === "sw" ? "sw_TZ" : "en_GB")
                implicitWidth: 300
                readonly property int arrowKeys: Qt.Horizontal | Qt.Vertical
                // Each day a choice, the chosen one checked, so a reader says which it is.
                delegate: AbstractButton {
                    id: dayCell
                    required property int day
                    required property int month
                    required property int year
                    readonly property bool inMonth: month === grid.month
                    readonly property bool allowed: inMonth && pay.selectable(year, month + 1, day)
                    readonly property bool chosen: allowed && year === pay.calendar.year && month + 1 === pay.calendar.month
                                                   && day === pay.calendar.day
                    objectName: inMonth ? "day_" + day : ""
                    // Days of the next and last months keep their cells but show nothing.
                    opacity: inMonth ? 1 : 0
                    Accessible.ignored: !inMonth
                    enabled: allowed
                    focusPolicy: Qt.StrongFocus
                    text: inMonth ? day : ""
                    Accessible.name: inMonth ? Format.fullDate(year, month + 1, day, sheet.app ? sheet.app.preferences.language : "sw") : ""
                    Accessible.role: Accessible.RadioButton
                    checkable: true
                    checked: chosen
                    autoExclusive: false // the paid date decides, not the last click
                    topPadding: 9
                    bottomPadding: 9
                    contentItem: Label {
                        text: dayCell.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: dayCell.chosen ? "white" : dayCell.allowed ? Theme.pc.text : Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.45)
                    }
                    background: Item {
                        implicitWidth: 34
                        implicitHeight: 34
                        property real radius: 17
                        Rectangle {
                            anchors.centerIn: parent
                            width: 34
                            height: 34
                            radius: 17
                            color: dayCell.chosen ? Theme.brand : "transparent"
                        }
                    }
                    onClicked: {
                        pay.pickDay(dayCell.year, dayCell.month + 1, dayCell.day);
                        dayCell.checked = Qt.binding(() => dayCell.chosen); // a click toggled it
                        datePicker.close();
                    }
                }
            }
            Button {
                objectName: "cancelDate"
                Layout.alignment: Qt.AlignRight
                flat: true
                font.capitalization: Font.MixedCase
                text: qsTr("Cancel")
                onClicked: datePicker.close()
            }
        }
    }
}
