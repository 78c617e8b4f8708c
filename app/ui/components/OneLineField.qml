import QtQuick
import QtQuick.Controls
import TavoVPN

// A text field for one line. Pasted line breaks become spaces as they arrive, so what
// the field shows is what is sent; `keep`, when set, is a further rule for what the field
// holds (a function from text to text). `edited` carries the cleaned text (use it where a
// plain field would use textEdited).
TextField {
    id: field
    property var keep: null
    signal edited(string text)

    selectByMouse: true
    onTextEdited: {
        let clean = Typing.oneLine(text);
        if (field.keep)
            clean = field.keep(clean);
        if (clean !== text) {
            // What was dropped stood before the cursor: it moves back by as much.
            const at = cursorPosition - (text.length - clean.length);
            text = clean;
            cursorPosition = Math.max(0, Math.min(at, clean.length));
        }
        field.edited(clean);
    }
}
