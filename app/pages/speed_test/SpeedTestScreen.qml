import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// The speed test: four figures, the start button or the test under way with its live
// gauge, the service's verdict, the path measured and the earlier results as a chart and a
// list. SpeedTestScreenState measures and saves; this file draws.
Page {
    id: screen
    title: qsTr("Speed test") // what a reader says of the page; the page draws its own heading
    required property AppState app

    background: Rectangle { color: Theme.pc.bg }

    SpeedTestScreenState {
        id: logic
        app: screen.app
        onToast: (text, error) => Theme.toast(text, error)
        onConfirmRequested: confirmDialog.createObject(screen).open()
        onRunningChanged: if (!running && verdict !== "") Theme.announce(verdict)
    }
    readonly property alias logic: logic
    Component.onCompleted: logic.loadHistoryFromView()

    // Cyan and amber are too pale for text on the light cards: darkened there.
    readonly property color downloadColor: Theme.dark ? Theme.accent : Qt.darker(Theme.accent, 1.4)
    readonly property color uploadColor: Theme.brand
    readonly property color pingColor: Theme.dark ? Theme.success : Qt.darker(Theme.success, 1.25)
    readonly property color jitterColor: Theme.dark ? "#ffb020" : "#b86e00"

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
                text: qsTr("Speed test")
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.pc.text
                Layout.fillWidth: true
            }
        }
    }

    component Figure: Rectangle {
        id: figure
        property string label
        property string value
        property string unit
        property color tint
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 104
        radius: 16
        color: Theme.pc.card
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 2
            Label {
                text: figure.label
                font.pixelSize: 12
                color: Theme.pc.muted
            }
            Label {
                objectName: "value"
                text: figure.value
                font.pixelSize: 32
                font.bold: true
                color: figure.tint
            }
            Label {
                text: figure.unit
                font.pixelSize: 12
                color: Theme.pc.muted
            }
        }
    }

    // A small card: what the test measures right now, on a gauge and over time.
    component LiveGauge: Rectangle {
        id: gauge
        property real live
        property string liveText
        property bool uploading
        property var samples: []
        property color downloadTint
        property color uploadTint
        // The scale is logarithmic up to 1000 Mbps: slow and fast links both move it.
        readonly property real fraction: Math.min(1, Math.log(1 + Math.max(0, live)) / Math.log(1001))
        readonly property color tint: uploading ? uploadTint : downloadTint
        Layout.fillWidth: true
        implicitHeight: 200
        radius: 16
        color: Theme.pc.card
        onFractionChanged: arc.requestPaint()
        onTintChanged: arc.requestPaint()

        Canvas {
            id: arc
            width: 200
            height: 150
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const cx = width / 2, cy = height * 0.62, r = Math.min(width / 2, height * 0.62) - 12;
                const from = Math.PI * 0.8, span = Math.PI * 1.4;
                ctx.lineCap = "round";
                ctx.lineWidth = 12;
                ctx.strokeStyle = Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.25);
                ctx.beginPath();
                ctx.arc(cx, cy, r, from, from + span, false);
                ctx.stroke();
                if (gauge.fraction > 0) {
                    ctx.strokeStyle = gauge.tint;
                    ctx.beginPath();
                    ctx.arc(cx, cy, r, from, from + span * gauge.fraction, false);
                    ctx.stroke();
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height * 0.62 - 30
                Label {
                    objectName: "liveValue"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: gauge.liveText
                    font.pixelSize: 30
                    font.bold: true
                    color: gauge.tint
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Mbps"
                    font.pixelSize: 12
                    color: Theme.pc.muted
                }
            }
        }

        // The throughput over this test: download then upload, on one scale.
        Canvas {
            id: graph
            objectName: "liveGraph"
            anchors.left: arc.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 18
            readonly property var samples: gauge.samples
            onSamplesChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const n = samples.length;
                ctx.strokeStyle = Qt.rgba(Theme.pc.muted.r, Theme.pc.muted.g, Theme.pc.muted.b, 0.3);
                ctx.lineWidth = 1;
                ctx.beginPath();
                ctx.moveTo(0, height - 0.5);
                ctx.lineTo(width, height - 0.5);
                ctx.stroke();
                if (n < 2)
                    return;
                let top = 1;
                for (const s of samples)
                    top = Math.max(top, s.mbps);
                const step = width / Math.max(n - 1, 40);
                ctx.lineWidth = 2;
                ctx.lineJoin = "round";
                for (const upload of [false, true]) {
                    ctx.strokeStyle = upload ? gauge.uploadTint : gauge.downloadTint;
                    ctx.beginPath();
                    let started = false;
                    for (let i = 0; i < n; ++i) {
                        if (samples[i].upload !== upload)
                            continue;
                        const x = i * step, y = height - 2 - (height - 4) * samples[i].mbps / top;
                        if (started)
                            ctx.lineTo(x, y);
                        else
                            ctx.moveTo(x, y);
                        started = true;
                    }
                    ctx.stroke();
                }
            }
        }
    }

    Flickable {
        id: list
        objectName: "speedTestList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(list.width - 32, 640)
            x: (list.width - width) / 2
            y: 8
            spacing: 12

            RowLayout {
                spacing: 12
                Figure {
                    objectName: "downloadFigure"
                    label: qsTr("Download")
                    value: logic.downloadText
                    unit: "Mbps"
                    tint: screen.downloadColor
                }
                Figure {
                    objectName: "uploadFigure"
                    label: qsTr("Upload")
                    value: logic.uploadText
                    unit: "Mbps"
                    tint: screen.uploadColor
                }
            }
            RowLayout {
                spacing: 12
                Figure {
                    objectName: "pingFigure"
                    label: "Ping"
                    value: logic.pingText
                    unit: "ms"
                    tint: screen.pingColor
                }
                Figure {
                    objectName: "jitterFigure"
                    label: "Jitter"
                    value: logic.jitterText
                    unit: "ms"
                    tint: screen.jitterColor
                }
            }

            LiveGauge {
                objectName: "liveGauge"
                visible: logic.running
                live: logic.live
                liveText: logic.liveText
                uploading: logic.uploading
                samples: logic.liveSamples
                downloadTint: screen.downloadColor
                uploadTint: screen.uploadColor
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: logic.running
                indeterminate: true
            }
            Label {
                objectName: "phaseLine"
                Layout.fillWidth: true
                visible: logic.running
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Testing") + ": " + logic.phase + "…"
                textFormat: Text.PlainText
                color: Theme.pc.muted
            }
            FilledButton {
                id: startButton
                objectName: "startButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: !logic.running
                text: qsTr("Start the test")
                onClicked: logic.start()
                contentItem: Item {
                    implicitHeight: 26
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            name: "speed"
                            color: "white"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: startButton.text
                            color: "white"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }

            Rectangle {
                objectName: "verdictCard"
                Layout.fillWidth: true
                visible: logic.verdict !== ""
                implicitHeight: verdictText.implicitHeight + 32
                radius: 16
                color: Theme.pc.card
                Label {
                    id: verdictText
                    anchors.fill: parent
                    anchors.margins: 16
                    text: logic.verdict
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.pc.text
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Label {
                objectName: "pathLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.app.connection.status === Connection.On ? qsTr("Testing through TavoVPN.")
                                                                      : qsTr("Testing without the VPN.")
                font.pixelSize: 12
                color: Theme.pc.muted
            }

            SectionTitle {
                objectName: "historyTitle"
                Layout.topMargin: 12
                Layout.leftMargin: 4
                visible: logic.history.length > 0
                title: qsTr("Earlier tests")
            }

            // The earlier results, oldest on the left: download and upload side by side.
            Rectangle {
                id: chart
                objectName: "historyChart"
                Layout.fillWidth: true
                visible: logic.history.length > 0
                implicitHeight: 132
                radius: 16
                color: Theme.pc.card
                readonly property var entries: {
                    const oldestFirst = [];
                    for (const e of logic.history)
                        oldestFirst.unshift(e);
                    return oldestFirst;
                }
                readonly property real peak: {
                    let m = 1;
                    for (const e of entries)
                        m = Math.max(m, e.download, e.upload);
                    return m;
                }
                readonly property real barWidth: Math.max(3, Math.min(12, bars.slot / 3))
                Row {
                    id: legend
                    x: 14
                    y: 10
                    spacing: 14
                    Label {
                        text: "↓ " + qsTr("Download")
                        font.pixelSize: 11
                        color: screen.downloadColor
                    }
                    Label {
                        text: "↑ " + qsTr("Upload")
                        font.pixelSize: 11
                        color: screen.uploadColor
                    }
                }
                Row {
                    id: bars
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 14
                    height: chart.height - legend.height - 34
                    readonly property real slot: width / Math.max(chart.entries.length, 8)
                    Repeater {
                        model: chart.entries
                        Item {
                            id: slotItem
                            required property var modelData
                            width: bars.slot
                            height: bars.height
                            Row {
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 2
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: chart.barWidth
                                    height: Math.max(2, bars.height * slotItem.modelData.download / chart.peak)
                                    radius: 2
                                    color: screen.downloadColor
                                }
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: chart.barWidth
                                    height: Math.max(2, bars.height * slotItem.modelData.upload / chart.peak)
                                    radius: 2
                                    color: screen.uploadColor
                                }
                            }
                        }
                    }
                }
            }

            Repeater {
                objectName: "historyList"
                model: logic.history
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    objectName: "historyEntry"
                    Layout.fillWidth: true
                    implicitHeight: entryRow.implicitHeight + 20
                    radius: 12
                    color: Theme.pc.card
                    RowLayout {
                        id: entryRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 12
                        Icon {
                            objectName: "viaIcon"
                            name: entry.modelData.viaVpn ? "vpn_lock" : "wifi"
                            size: 20
                            color: Theme.pc.muted
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "entryLine"
                                Layout.fillWidth: true
                                text: entry.modelData.line
                                textFormat: Text.PlainText
                                color: Theme.pc.text
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "entryDate"
                                Layout.fillWidth: true
                                text: entry.modelData.date
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Theme.pc.muted
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: confirmDialog
        // Any way of closing answers; only "Start" says yes.
        Dialog {
            background: RaisedCard {}
            id: confirm
            objectName: "speedTestConfirm"
            property bool yes: false
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(400, parent ? parent.width - 40 : 400)
            modal: true
            focus: true
            Material.background: Theme.pc.card
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
            title: qsTr("Speed test") // what a reader says of the dialog
            header: DialogTitle { title: confirm.title }
            Label {
                width: parent.width
                text: qsTr("A test uses about 50–150 MB of data. On mobile data this counts against your bundle.")
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "confirmCancel"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: confirm.close()
                }
                Button {
                    objectName: "confirmStart"
                    font.capitalization: Font.MixedCase
                    text: qsTr("Start")
                    flat: true
                    onClicked: {
                        confirm.yes = true;
                        confirm.close();
                    }
                }
            }
            onClosed: {
                screen.logic.answerConfirm(confirm.yes);
                confirm.destroy();
            }
        }
    }
}
