#pragma once

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <QtEndian>

#include <array>
#include <map>

// A TrueType font made on the spot whose digits all have different widths: every font
// installed here has digits of one width, so text that shifts as digits change would
// not show it with them. Digit d is 300 + 60·d units wide (of 1000), the colon 250;
// each glyph is a plain box.
namespace uneven_digits {

inline const QString family = QStringLiteral("Uneven Digits Test");

class Writer {
public:
    QByteArray bytes;
    void u16(quint32 v) { append<quint16>(quint16(v)); }
    void u32(quint32 v) { append<quint32>(v); }
    void zeros(int n) { bytes.append(n, '\0'); }

private:
    template <typename T> void append(T v) {
        const T be = qToBigEndian(v);
        bytes.append(reinterpret_cast<const char*>(&be), sizeof be);
    }
};

inline quint32 checksum(QByteArray data) {
    data.append((4 - data.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4)
        sum += qFromBigEndian<quint32>(data.constData() + i);
    return sum;
}

inline QByteArray font() {
    // Glyph 0 is .notdef, 1..10 the digits, 11 the colon (the characters 0x30..0x3A).
    constexpr int glyphs = 12;
    std::array<int, glyphs> advance{};
    advance[0] = 500;
    for (int d = 0; d < 10; ++d)
        advance[1 + d] = 300 + 60 * d;
    advance[11] = 250;

    std::map<QByteArray, QByteArray> tables;
    Writer glyf, loca, hmtx;
    for (int g = 0; g < glyphs; ++g) {
        loca.u16(quint32(glyf.bytes.size() / 2));
        hmtx.u16(quint32(advance[g]));
        hmtx.u16(50);
        // A box from (50, 0) to (advance - 50, 700): one contour of four points.
        const int right = advance[g] - 50;
        glyf.u16(1);
        for (int v : {50, 0, right, 700})
            glyf.u16(quint16(v));
        glyf.u16(3);                  // last point of the contour
        glyf.u16(0);                  // no instructions
        glyf.bytes.append(4, '\x01'); // all on the curve, full-size coordinates
        for (int dx : {50, right - 50, 0, 50 - right})
            glyf.u16(quint16(dx));
        for (int dy : {0, 0, 700, 0})
            glyf.u16(quint16(dy));
    }
    loca.u16(quint32(glyf.bytes.size() / 2));
    tables["glyf"] = glyf.bytes;
    tables["loca"] = loca.bytes;
    tables["hmtx"] = hmtx.bytes;

    Writer head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0); // checksum adjustment, left at zero
    head.u32(0x5F0F3CF5);
    head.u16(0x0009);
    head.u16(1000);
    head.zeros(16); // created, modified
    for (int v : {50, 0, 790, 700})
        head.u16(quint16(v));
    head.u16(0);
    head.u16(8);
    head.u16(2);
    head.u16(0); // short loca offsets
    head.u16(0);
    tables["head"] = head.bytes;

    Writer hhea;
    hhea.u32(0x00010000);
    hhea.u16(800);
    hhea.u16(quint16(-200));
    hhea.u16(0);
    hhea.u16(840);
    hhea.u16(50);
    hhea.u16(50);
    hhea.u16(790);
    hhea.u16(1);
    hhea.u16(0);
    hhea.zeros(10);
    hhea.u16(0);
    hhea.u16(glyphs);
    tables["hhea"] = hhea.bytes;

    Writer maxp;
    maxp.u32(0x00010000);
    maxp.u16(glyphs);
    maxp.u16(4);
    maxp.u16(1);
    maxp.zeros(4);
    maxp.u16(2);
    maxp.zeros(16);
    tables["maxp"] = maxp.bytes;

    // Format 4: one segment 0x30..0x3A onto glyphs 1..11, then the closing 0xFFFF.
    Writer cmap;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.u16(4);
    cmap.u16(32);
    cmap.u16(0);
    cmap.u16(4);
    cmap.u16(4);
    cmap.u16(1);
    cmap.u16(0);
    cmap.u16(0x3A);
    cmap.u16(0xFFFF);
    cmap.u16(0);
    cmap.u16(0x30);
    cmap.u16(0xFFFF);
    cmap.u16(quint16(1 - 0x30));
    cmap.u16(1);
    cmap.u16(0);
    cmap.u16(0);
    tables["cmap"] = cmap.bytes;

    Writer name;
    const std::array<std::pair<int, QString>, 4> names{{{1, family},
                                                        {2, QStringLiteral("Regular")},
                                                        {4, family},
                                                        {6, QStringLiteral("UnevenDigitsTest")}}};
    QByteArray strings;
    name.u16(0);
    name.u16(names.size());
    name.u16(6 + 12 * names.size());
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xFF));
        }
        for (int v : {3, 1, 0x409, id, int(utf16.size()), int(strings.size())})
            name.u16(quint16(v));
        strings += utf16;
    }
    name.bytes += strings;
    tables["name"] = name.bytes;

    Writer post;
    post.u32(0x00030000);
    post.zeros(28);
    tables["post"] = post.bytes;

    Writer file;
    const int count = int(tables.size());
    file.u32(0x00010000);
    file.u16(count);
    file.u16(128); // search range for 8 to 15 tables
    file.u16(3);
    file.u16(count * 16 - 128);
    quint32 offset = 12 + 16 * count;
    QByteArray body;
    for (const auto& [tag, data] : tables) { // std::map keeps the tags sorted
        file.bytes += tag;
        file.u32(checksum(data));
        file.u32(offset);
        file.u32(quint32(data.size()));
        QByteArray padded = data;
        padded.append((4 - data.size() % 4) % 4, '\0');
        body += padded;
        offset += quint32(padded.size());
    }
    return file.bytes + body;
}

// Adds the font to the application once; false if the font system refused it.
inline bool install() {
    static const bool added = QFontDatabase::addApplicationFontFromData(font()) >= 0;
    return added;
}

} // namespace uneven_digits
