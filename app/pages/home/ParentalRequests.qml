import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavoVPN

// The child's requests on a parent-managed device, one box each; nothing when none shows.
ColumnLayout {
    id: list
    required property AppState app
    spacing: 8
    visible: requests.items.length > 0

    ParentalRequestsState {
        id: requests
        app: list.app
    }

    Repeater {
        model: requests.items
        delegate: Rectangle {
            id: box
            required property var modelData
            readonly property color tint: box.modelData.kind === ParentalRequestsState.Pending ? Theme.accent
                                        : box.modelData.kind === ParentalRequestsState.Approved ? Theme.success
                                        : Theme.pc.muted
            objectName: "parentalRequest"
            Layout.fillWidth: true
            implicitHeight: row.implicitHeight + 20
            radius: 14
            color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.08)
            border.color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.35)
            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                Icon {
                    name: box.modelData.kind === ParentalRequestsState.Pending ? "schedule"
                        : box.modelData.kind === ParentalRequestsState.Approved ? "check_circle"
                        : box.modelData.kind === ParentalRequestsState.Denied ? "do_not_disturb" : "history"
                    size: 20
                    color: box.tint
                }
                Label {
                    Layout.fillWidth: true
                    text: box.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.weight: Font.DemiBold
                    color: Theme.pc.text
                }
            }
        }
    }
}
