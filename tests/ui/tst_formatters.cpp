// The text formatters, the typing rules, the theme's palettes and the free bundle's rules.
#include "core/i18n.h"
#include "pages/home/free_plan_state.h"
#include "ui/formatters.h"
#include "ui/theme.h"
#include "ui/typing.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

// One edit of a text field: `remove` characters at `at` replaced by `insert`. A negative `at`
// counts from the end, -1 being the end itself.
struct Edit {
    // Resolved by the replay loop as size + 1 + at, so on a text of three characters -1 gives
    // position 3, after the last one, and -2 gives position 2, the last character itself.
    int at = -1;
    int remove = 0;
    QString insert;
};
using Edits = QList<Edit>;

// Typing `keys` at the end, one key at a time.
Edits typed(const QString& keys) {
    // One edit for each QChar, because the rule is applied after every edit and must see the text
    // grow one key at a time. A character outside the basic plane is two QChars and would be split
    // into two edits here; such a character goes through inserted() instead.
    Edits edits;
    for (const QChar c : keys)
        edits.append({-1, 0, QString(c)});
    return edits;
}
// `text` put in as one edit (pasted, or one key away from the end).
Edits inserted(const QString& text, int at = -1) {
    return {{at, 0, text}};
}
// `at` counts from the start of the text when it is zero or more, and `with` may differ in length
// from `count`. In the rows below it swaps one letter for another, which leaves the length of the
// text unchanged.
Edits replaced(int at, int count, const QString& with) {
    return {{at, count, with}};
}
// Position -2 with one character removed takes away the last character: "van" has size 3, so the
// edit starts at 3 + 1 - 2 = 2 and drops the "n". The text must not be empty, or the position
// would come out as -1.
Edits backspace() {
    return {{-2, 1, {}}};
}

} // namespace

// Lets a whole list of edits be stored as one column of test data and fetched again by QFETCH. It
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edits)

class TestFormatters : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added. A value streamed into a row must have exactly the type of its column,
    // hence the qint64 casts on plain literals here.
    void bytes_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below a KB") << qint64(1023) << "1023 B";
        QTest::newRow("one KB") << qint64(1024) << "1 KB";
        QTest::newRow("half rounds up") << qint64(1536) << "2 KB";
        // 2560 / 1024 is exactly 2.5. Rounding half to even would also turn 1.5 into 2, but it
        // would give 2 here, so this row is the one that pins halves to rounding up.
        QTest::newRow("2.5 KB rounds up") << qint64(2560) << "3 KB";
        // One byte short of a megabyte: the size is below 1048576, so the unit is KB, and 1023.999
        // then rounds to 1024. Rounding first would move it to "1.0 MB".
        QTest::newRow("unit chosen before rounding") << qint64(1048575) << "1024 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1.25 MB") << qint64(1310720) << "1.3 MB";
        QTest::newRow("just under a GB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
        QTest::newRow("2.5 GB") << qint64(2684354560) << "2.50 GB";
        QTest::newRow("terabyte stays GB") << qint64(1099511627776) << "1024.00 GB";
    }
    void bytes() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(count), text);
        QCOMPARE(formatBytes(count, QStringLiteral("en")), text);
        // Swahili puts the unit first, the number unchanged.
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        // The expected text is built from the English one: in "1.3 MB" the space is at 3, so "MB"
        // comes from position 4 on and "1.3" from the left, giving "MB 1.3".
        QCOMPARE(formatBytes(count, QStringLiteral("sw")),
                 text.mid(space + 1) + QLatin1Char(' ') + text.left(space));
    }

    void duration_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        // Being a qint64, it makes the products below 64-bit: 100 hours is 360,000,000,000
        // microseconds, far beyond a 32-bit int.
        const qint64 s = 1000000;
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("59 s") << 59 * s << "00:00:59";
        QTest::newRow("fraction dropped") << 59 * s + 999999 << "00:00:59";
        QTest::newRow("3661 s") << 3661 * s << "01:01:01";
        QTest::newRow("100 h not capped") << 100 * 3600 * s << "100:00:00";
        // -1 modulo 60 is brought up to 59, while the minutes and hours stay at 00 because the
        // division drops towards zero. Dividing downwards would carry the borrow into them too.
        QTest::newRow("negative second: modulo stays positive") << -1 * s << "00:00:59";
    }
    void duration() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(micros), text);
    }

    void tsh_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "TSh 0";
        QTest::newRow("999") << 999.0 << "TSh 999";
        QTest::newRow("1000") << 1000.0 << "TSh 1,000";
        QTest::newRow("millions") << 1234567.0 << "TSh 1,234,567";
        // Half to even would give 2,500 here, so the row tells the two roundings apart.
        QTest::newRow("half away from zero") << 2500.5 << "TSh 2,501";
        QTest::newRow("rounds down") << 999999.4 << "TSh 999,999";
        // Rounding has to come before the digits are grouped, since the carry adds a digit and
        // with it a second comma.
        QTest::newRow("rounds into a new group") << 999999.5 << "TSh 1,000,000";
        QTest::newRow("negative keeps its sign") << -1234.5 << "TSh -1,235";
        QTest::newRow("small negative") << -5.0 << "TSh -5";
        QTest::newRow("NaN") << std::nan("") << "TSh 0";
        // Infinity has no amount to show and gives zero like NaN, whereas a finite amount that is
        // too large, as in the next row, is held at a ceiling.
        QTest::newRow("infinity") << HUGE_VAL << "TSh 0";
        QTest::newRow("beyond an integer") << 1e300 << "TSh 9,000,000,000,000,000";
    }
    void tsh() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(formatTsh(amount), text);
    }

    // A day of the date picker, named as a reader says it.
    void fullDate_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("Swahili") << 2026 << 3 << 5 << "sw"
                                 << "5 Machi 2026";
        QTest::newRow("English") << 2026 << 12 << 31 << "en"
                                 << "31 December 2026";
        QTest::newRow("leap day") << 2028 << 2 << 29 << "sw"
                                  << "29 Februari 2028";
        // 2026 is not a leap year, so 29 February does not exist and the result is an empty text,
        // not a neighbouring day.
        QTest::newRow("no such day") << 2026 << 2 << 29 << "en"
                                     << "";
    }
    void fullDate() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(formatFullDate(year, month, day, language), text);
    }

    void minutesLeft_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("minutes");
        QTest::newRow("30 s rounds up") << qint64(30000) << 1;
        QTest::newRow("exactly a minute") << qint64(60000) << 1;
        // Milliseconds are dropped before the minutes are rounded up: 60999 ms is 60 whole
        // seconds, which is one minute, while 61000 ms is 61 seconds and already counts as two.
        QTest::newRow("fraction of a second dropped") << qint64(60999) << 1;
        QTest::newRow("61 s") << qint64(61000) << 2;
        QTest::newRow("in the past") << qint64(-90000) << 0;
        // 10,000 minutes ahead, one more than the largest value returned.
        QTest::newRow("capped") << qint64(10000LL * 60 * 1000) << 9999;
    }
    void minutesLeft() {
        QFETCH(qint64, ms);
        QFETCH(int, minutes);
        // The clock is read once and both ends derive from it, so the distance is exactly `ms`. A
        // second reading could push the rows that sit on a boundary over it.
        const QDateTime now = QDateTime::currentDateTime();
        // The leading :: is needed because this slot has the same name and hides the free function
        // inside the class.
        QCOMPARE(::minutesLeft(now, now.addMSecs(ms)), minutes);
    }

    // Each row plays its edits on an empty name field, each edit through the rule.
    void capitalisesAsTyped_data() {
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QString>("shown");
        const Edits name = typed(QStringLiteral("van der merwe"));
        QTest::newRow("typed key by key") << name << "Van Der Merwe";
        // Replacing a letter does not count as typing, so the lower-case letters stay. Adding
        // lists makes a new one and leaves `name` as it was.
        QTest::newRow("first letters put back at their place")
            << name + replaced(0, 1, "v") + replaced(4, 1, "d") << "van der Merwe";
        // Only the letter that has just arrived may change. Capitalising the whole text after each
        // key would turn the corrected "van" back into "Van" as soon as the space was typed.
        QTest::newRow("typing on keeps the corrections")
            << typed("van") + replaced(0, 1, "v") + typed(" der merwe") << "van Der Merwe";
        QTest::newRow("a capital put back to lower case in the middle")
            << typed("Amani Juma") + replaced(6, 1, "j") << "Amani juma";
        // After the space at 5 the text is "Amani  Juma", and "b" lands at 6 between the two
        // spaces. It follows a space yet stays small, because it was not added at the end.
        QTest::newRow("a word typed in the middle")
            << typed("Amani Juma") + inserted(" ", 5) + inserted("b", 6) << "Amani b Juma";
        // Several characters arriving in one edit are taken as a paste and left as they are, even
        // at the start of an empty field.
        QTest::newRow("pasted into an empty field") << inserted("van der merwe") << "van der merwe";
        QTest::newRow("pasted at the end after a space")
            << typed("Amani ") + inserted("juma") << "Amani juma";
        // The text gets shorter, so there is no new letter to raise and the corrected "v" must
        // survive.
        QTest::newRow("a deletion at the end")
            << typed("van") + replaced(0, 1, "v") + backspace() << "va";
        QTest::newRow("capitals typed inside a word stand") << typed("mcDonald") << "McDonald";
        QTest::newRow("several spaces") << typed("  amani  juma") << "  Amani  Juma";
        QTest::newRow("letters beyond ASCII") << typed("élise ñuñez") << "Élise Ñuñez";
        // The digraph U+01C6 has a title-case form, U+01C5, distinct from its upper-case form
        // U+01C4. Mapping to upper case would pass the other rows and fail this one.
        QTest::newRow("title case, not upper case") << typed("\u01C6emal") << "\u01C5emal";
        // The letter is a surrogate pair, two QChars in one edit, and must still count as one
        // typed character. The "a " before it is two characters, so it is treated as pasted and
        // keeps its small letter.
        QTest::newRow("a letter outside the basic plane")
            << inserted("a ") + inserted("\U00010428") << "a \U00010400";
        // A letter is raised at the start of the text or after a space. Here "p" follows a digit
        // and "a" an apostrophe, so neither is.
        QTest::newRow("digits and marks start nothing") << typed("2pac 'abdul") << "2pac 'abdul";
    }
    void capitalisesAsTyped() {
        QFETCH(Edits, edits);
        QFETCH(QString, shown);
        QString text;
        for (const Edit& e : edits) {
            // Worked out against the text as the rule left it after the previous edit, so
            // positions in a row refer to what the field shows at that moment.
            const int at = e.at < 0 ? int(text.size()) + 1 + e.at : e.at;
            // The edit is made on a copy, since replace() changes the string it is called on and
            // the rule needs the text from before the edit as well as after it.
            const QString after = QString(text).replace(at, e.remove, e.insert);
            text = capitaliseTyped(text, after);
        }
        QCOMPARE(text, shown);
    }

    void oneLineKeepsPastedLinesApart_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF") << "https://a.tz\nhttps://b.tz"
                            << "https://a.tz https://b.tz";
        // Replacing CR and LF separately would leave two spaces here. The pair has to be
        // recognised as one break, while two LFs, in a later row, remain two.
        QTest::newRow("CRLF is one break") << "Amani\r\nJuma"
                                           << "Amani Juma";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a b";
        QTest::newRow("Unicode separators") << "a\u2028b\u2029c"
                                            << "a b c";
        QTest::newRow("two breaks stay two spaces") << "a\n\nb"
                                                    << "a  b";
        // Nothing is trimmed and the tab is kept: only line breaks are turned into spaces.
        QTest::newRow("other text untouched") << "\tKaribu  "
                                              << "\tKaribu  ";
    }
    void oneLineKeepsPastedLinesApart() {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QCOMPARE(oneLine(pasted), shown);
    }

    void codeFieldsKeepOnlyCodes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");  // the e-mail code field
        QTest::addColumn<QString>("twoStep"); // the two-step field (codes and recovery codes)
        QTest::newRow("a code") << "123456"
                                << "123456"
                                << "123456";
        // The limit of six applies to the digits kept, not to the characters pasted. Cutting this
        // seven-character text to six first would lose the final 6.
        QTest::newRow("pasted with a space") << "123 456"
                                             << "123456"
                                             << "123 456";
        QTest::newRow("letters") << "12ab34"
                                 << "1234"
                                 << "12ab34";
        // The angle brackets and the slash are dropped in both fields, but the two-step field
        // accepts letters, so the tag names remain around the number.
        QTest::newRow("markup") << "<b>12</b>"
                                << "12"
                                << "b12b";
        QTest::newRow("a recovery code") << "RECOV-12345"
                                         << "12345"
                                         << "RECOV-12345";
        // Only the digits field is given a maximum length; the two-step field must have room for
        // recovery codes, which are longer than six characters.
        QTest::newRow("over six digits") << "12345678"
                                         << "123456"
                                         << "12345678";
        // These are Arabic-Indic digits, which QChar::isDigit() accepts. Both fields must
        // therefore test for ASCII 0 to 9 and not for digits in general.
        QTest::newRow("other scripts' digits") << "\u0661\u0662"
                                               << ""
                                               << "";
    }
    void codeFieldsKeepOnlyCodes() {
        QFETCH(QString, typed);
        // QTEST compares with the named column of the current row directly, so the expected values
        // need no QFETCH.
        QTEST(digitsOnly(typed, 6), "digits");
        QTEST(codeCharacters(typed), "twoStep");
    }

    void lerpBlendsEveryColour() {
        const TavoColors dark = TavoColors::dark(), light = TavoColors::light();
        // The ends have to be exact, not merely close, or a finished blend would never equal the
        // palette it leads to. With no other palette to blend with, the colours stay unchanged at
        // 0.7 too.
        QCOMPARE(dark.lerp(light, 0.0), dark);
        QCOMPARE(dark.lerp(light, 1.0), light);
        QCOMPARE(dark.lerp(std::nullopt, 0.7), dark);
        const TavoColors half = dark.lerp(light, 0.5);
        // bg: 0x0A0A1A and 0xF0F2F5 meet half-way.
        QCOMPARE(half.bg.red(), (0x0A + 0xF0 + 1) / 2);
        // The exact middle of 255 and 46 is 150.5, which is no whole channel value, so the
        // tolerance admits 150 as well as 151.
        QVERIFY(qAbs(half.text.blue() - (0xFF + 0x2E) / 2.0) <= 1.0);
        // A colour left out of the blend would still equal one of its two ends.
        QVERIFY(half.muted != dark.muted && half.muted != light.muted);
    }

    void themeModeChoosesPaletteAndAnimates() {
        TavoTheme theme;
        // Set before the mode, and kept through the explicit modes: the later switch to "system"
        // relies on this value still being remembered.
        theme.setSystemDark(true);
        theme.setMode(QStringLiteral("dark"));
        // Runs the event loop until the palette has settled on dark, so that the spy created next
        // counts only the signals of the change to light.
        QTRY_COMPARE(theme.pc(), TavoColors::dark());
        QSignalSpy blended(&theme, &TavoTheme::pcChanged);
        theme.setMode(QStringLiteral("light"));
        // The flag flips at once, while the palette is still on its way. Code that needs the mode
        // must read dark(), not compare colours.
        QVERIFY(!theme.dark());
        // The change blends over 200 ms: in-between colours first, the light palette last.
        QVERIFY(theme.pc() != TavoColors::light());
        QTRY_COMPARE(theme.pc(), TavoColors::light());
        // A jump straight to the light palette would emit once; a second signal shows that at
        // least one step came between.
        QVERIFY(blended.count() >= 2);
        // "system" follows the system's brightness.
        theme.setMode(QStringLiteral("system"));
        QVERIFY(theme.dark());
        theme.setSystemDark(false);
        QVERIFY(!theme.dark());
        // An unknown name is accepted and is not dark here. The system is light at this point, so
        // the row does not tell whether the name follows the system or means light.
        theme.setMode(QStringLiteral("anything"));
        QVERIFY(!theme.dark());
    }

    void toastGoesToTheToaster() {
        TavoTheme theme;
        QSignalSpy toasts(&theme, &TavoTheme::toastRequested);
        theme.toast(QStringLiteral("one"));
        theme.toast(QStringLiteral("two"), true);
        QCOMPARE(toasts.count(), 2);
        // The spy keeps one argument list for each emission, in order: at(1) is the second toast,
        // and within it 0 is the text and 1 the flag.
        QCOMPARE(toasts.at(1).at(0).toString(), QStringLiteral("two"));
        QCOMPARE(toasts.at(1).at(1).toBool(), true);
    }

    // English puts the unit after the number, Swahili before it (from the catalogue), for
    // decimals as for whole numbers.
    void megabytes_data() {
        QTest::addColumn<double>("mb");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("swahili");
        QTest::newRow("whole") << 500.0 << "500 MB"
                               << "MB 500";
        QTest::newRow("rounds down") << 1023.4 << "1023 MB"
                                     << "MB 1023";
        // The unit is chosen from the unrounded value: 1023.6 is below 1024, so it stays in MB
        // even though it rounds to 1024.
        QTest::newRow("rounds up to a gigabyte's worth") << 1023.6 << "1024 MB"
                                                         << "MB 1024";
        QTest::newRow("half away from zero") << 2.5 << "3 MB"
                                             << "MB 3";
        QTest::newRow("zero") << 0.0 << "0 MB"
                              << "MB 0";
        QTest::newRow("one gigabyte") << 1024.0 << "1.0 GB"
                                      << "GB 1.0";
        QTest::newRow("one and a half") << 1536.0 << "1.5 GB"
                                        << "GB 1.5";
        // 1.25 is exactly representable in binary, so this is a true half. Rounding half to even
        // would give 1.2.
        QTest::newRow("exact half of a tenth rounds up") << 1.25 * 1024 << "1.3 GB"
                                                         << "GB 1.3";
        QTest::newRow("large") << 10.0 * 1024 << "10.0 GB"
                               << "GB 10.0";
    }
    void megabytes() {
        QFETCH(double, mb);
        // Each lambda fixes its own language, so both columns are checked in one run without
        // switching any current language.
        QTEST(formatMegabytes(
                  mb, [](const QString& text) { return i18n::tr(text, QStringLiteral("en")); }),
              "english");
        QTEST(formatMegabytes(
                  mb, [](const QString& text) { return i18n::tr(text, QStringLiteral("sw")); }),
              "swahili");
    }

    void bundleRules_data() {
        QTest::addColumn<double>("daily");
        QTest::addColumn<double>("bonus");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QString>("amounts");
        QTest::addColumn<QString>("info");
        // The fill is used / (daily + bonus), here 100 / 500 = 0.2. With no bonus its part is left
        // out of the information line, and the emergency part appears only when that is available.
        QTest::newRow("little used") << 500.0 << 0.0 << 100.0 << 400.0 << true << 0.2
                                     << TavoTheme::success() << "100 MB / 500 MB"
                                     << "Sessions of 30 minutes · Dharura: 10 minutes";
        QTest::newRow("past four fifths: yellow, no bonus part")
            << 500.0 << 0.0 << 450.0 << 50.0 << false << 0.9 << TavoTheme::warning()
            << "450 MB / 500 MB"
            << "Sessions of 30 minutes";
        // The bonus counts towards the whole: 400 / (400 + 100) = 0.8. Yellow starts strictly
        // above that; measured against the daily part alone the bar would be full.
        QTest::newRow("exactly four fifths stays green")
            << 400.0 << 100.0 << 400.0 << 100.0 << false << 0.8 << TavoTheme::success()
            << "400 MB / 500 MB"
            << "Bonus: 100 MB · Sessions of 30 minutes";
        // Red depends on the remaining amount, which is taken as given and not recomputed: 600 -
        // 120 would leave 480, and the fill is only 0.2.
        QTest::newRow("nothing left: red whatever the fill")
            << 500.0 << 100.0 << 120.0 << 0.0 << true << 0.2 << TavoTheme::error()
            << "120 MB / 600 MB"
            << "Bonus: 100 MB · Sessions of 30 minutes · Dharura: 10 minutes";
        // Daily and bonus add up to zero, so the fill cannot be a division and is set to full
        // instead.
        QTest::newRow("no bundle at all: full bar")
            << 0.0 << 0.0 << 0.0 << 0.0 << false << 1.0 << TavoTheme::error() << "0 MB / 0 MB"
            << "Sessions of 30 minutes";
        // 700 / 500 is 1.4 and is held at 1.0, but the text still shows the real amounts. With 10
        // MB remaining the bar is yellow, not red.
        QTest::newRow("more used than the bundle: full, no further")
            << 500.0 << 0.0 << 700.0 << 10.0 << false << 1.0 << TavoTheme::warning()
            << "700 MB / 500 MB"
            << "Sessions of 30 minutes";
        // Each amount picks its own unit: 512 stays in MB while 1024 + 1024 = 2048 becomes 2.0 GB.
        // The fill is 512 / 2048 = 0.25.
        QTest::newRow("gigabytes with a bonus") << 1024.0 << 1024.0 << 512.0 << 1536.0 << false
                                                << 0.25 << TavoTheme::success() << "512 MB / 2.0 GB"
                                                << "Bonus: 1.0 GB · Sessions of 30 minutes";
    }
    void bundleRules() {
        QFETCH(double, daily);
        QFETCH(double, bonus);
        QFETCH(double, used);
        QFETCH(double, remaining);
        QFETCH(bool, emergency);
        FreeBundle free;
        free.present = true;
        free.dailyMb = daily;
        free.bonusMb = bonus;
        free.usedMb = used;
        free.remainingMb = remaining;
        free.emergencyAvailable = emergency;
        free.sessionMinutes = 30;
        free.emergencyMinutes = 10;
        QTEST(bundle::fill(free), "fill");
        QTEST(bundle::tint(free), "tint");
        // Returns each text untranslated, so the expected strings are the source texts and the
        // rules are tested apart from the catalogue.
        const Translate same = [](const QString& text) { return text; };
        QTEST(bundle::amounts(free, same), "amounts");
        QTEST(bundle::infoLine(free, same), "info");
    }

    void streakLine_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("rewardDays");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << false << 7 << 1 << "";
        // A target of zero gives no line even though a streak is present, which avoids showing
        // "3/0".
        QTest::newRow("no target") << true << 0 << 1 << "";
        // The number of reward days, not the length of the streak, decides between "day" and
        // "days".
        QTest::newRow("one day") << true << 7 << 1
                                 << "🔥 Streak: 3/7 days in a row → 1 day of Pro free";
        QTest::newRow("days") << true << 7 << 2
                              << "🔥 Streak: 3/7 days in a row → 2 days of Pro free";
    }
    void streakLine() {
        QFETCH(bool, present);
        QFETCH(int, target);
        QFETCH(int, rewardDays);
        CheckinStreak streak;
        streak.present = present;
        // The same in each row, so the "3/7" in the expected lines comes from here and from the
        // target column.
        streak.days = 3;
        streak.target = target;
        streak.rewardDays = rewardDays;
        QTEST(bundle::streakLine(streak, [](const QString& text) { return text; }), "line");
    }

    void fillPlaceholders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("filled");
        QTest::newRow("in order") << "Try {0} free for {1} days" << QStringList{"Pro", "7"}
                                  << "Try Pro free for 7 days";
        // The text must be filled in a single pass. Replacing {0} and then {1} over the whole text
        // would also hit the value just put in and give "Try 3 free for 3 days".
        QTest::newRow("a value holding a placeholder stays as it is")
            << "Try {0} free for {1} days" << QStringList{"{1}", "3"} << "Try {1} free for 3 days";
        // With one value only {0} can be filled. An index past the list, a name that is not a
        // number and an unclosed brace are copied through unchanged.
        QTest::newRow("missing value and stray braces kept")
            << "{2} and {x} and {" << QStringList{"a"} << "{2} and {x} and {";
        QTest::newRow("twice") << "{0}{0}" << QStringList{"ab"} << "abab";
    }
    void fillPlaceholders() {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        QFETCH(QString, filled);
        // As with minutesLeft, the :: reaches the free function behind the slot of the same name.
        QCOMPARE(::fillPlaceholders(text, values), filled);
    }
};

// Supplies main() with an application object, whose event loop the waiting comparisons in the
// theme test depend on. The .moc include after it is needed because a class with Q_OBJECT is
// declared in a .cpp file.
QTEST_MAIN(TestFormatters)
#include "tst_formatters.moc"
