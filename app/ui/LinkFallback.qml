import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavoVPN

// When no browser opens a web page, its address with a copy button, so it can be opened
// elsewhere.
Dialog {
    background: RaisedCard {}
    id: dialog
    objectName: "linkFallback"
    property string url
    property bool webAddress: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.min(460, (parent ? parent.width : 460) - 40)
    Material.background: Theme.pc.card
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    // What a reader says of the dialog; the text below shows it.
    title: dialog.webAddress ? qsTr("No web browser opened. Open this address yourself:")
                             : qsTr("This address cannot be opened here. It is not a web page:")
    header: Item {}

    Connections {
        target: Links
        function onUnopened(url, webAddress) {
            dialog.url = url;
            dialog.webAddress = webAddress;
            dialog.open();
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: dialog.webAddress ? qsTr("No web browser opened. Open this address yourself:")
                                    : qsTr("This address cannot be opened here. It is not a web page:")
            wrapMode: Text.Wrap
            color: Theme.pc.text
        }
        TextField {
            objectName: "linkAddress"
            Layout.fillWidth: true
            visible: dialog.url !== ""
            readOnly: true
            selectByMouse: true
            text: dialog.url
            color: Theme.pc.text
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "linkCopy"
            visible: dialog.url !== ""
            font.capitalization: Font.MixedCase
            flat: true
            text: qsTr("Copy")
            onClicked: {
                Links.copy(dialog.url);
                Theme.toast(qsTr("Copied"), false);
                dialog.close();
            }
        }
        Button {
            font.capitalization: Font.MixedCase
            flat: true
            text: qsTr("OK")
            onClicked: dialog.close()
        }
    }
}
