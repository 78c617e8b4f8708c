import QtQuick
import QtQuick.Controls
import TavoVPN

// The language switch: names the other language, in that language.
Button {
    font.capitalization: Font.MixedCase
    id: chip
    required property AppState app
    flat: true
    text: chip.app.preferences.language === "sw" ? "English" : "Kiswahili"
    contentItem: Row {
        spacing: 6
        Icon {
            name: "language"
            size: 18
            color: Theme.brand
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: chip.text
            color: Theme.brand
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    onClicked: chip.app.qmlSetLanguage(chip.app.preferences.language === "sw" ? "en" : "sw")
}
