import QtQuick
import QtQuick.Controls
import TavoVPN

// A text field for one line. Pasted line breaks become spaces as they arrive, so what
// the field shows is what is sent; `edited` carries the cleaned text (use it where a
// plain field would use textEdited).
TextField {
    id: field
    signal edited(string text)

    selectByMouse: true
    onTextEdited: {
        const clean = Typing.oneLine(text);
        if (clean !== text) {
            const at = cursorPosition;
            text = clean; // same length: the cursor stays where it was
            cursorPosition = at;
        }
        field.edited(clean);
    }
}
