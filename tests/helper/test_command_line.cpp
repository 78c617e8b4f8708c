/*
 * Feeds UTF-16 argument lists to parseCommandLine, where an empty optional means refusal. Accepted
 * lists are checked field by field, so a REQUIRE on the result comes before each dereference. The
 * last case covers the separate conversion to ASCII.
 */
#include "u16_printing.h"

#include "core/command_line.h"

using namespace tavovpn::helper;

namespace {

// Taking a vector by value lets each test pass a braced list of arguments directly.
std::optional<CommandLine> parse(std::vector<std::u16string> args) {
    return parseCommandLine(args);
}

} // namespace

TEST_CASE("connect accepts numbers within their bounds") {
    struct Case {
        std::u16string wait, end;
        int expectedWait, expectedEnd;
    };
    // Leading zeros are allowed up to six digits: 000090 gives 90 and 086400 gives 86400. Both
    // ranges include their ends.
    auto c = GENERATE(Case{u"90", u"86400", 90, 86400}, Case{u"0", u"0", 0, 0},
                      Case{u"007", u"60", 7, 60}, Case{u"000090", u"086400", 90, 86400});
    auto line = parse({u"connect", c.wait, c.end});
    REQUIRE(line);
    CHECK(line->command == Command::Connect);
    CHECK(line->handshakeWait == c.expectedWait);
    CHECK(line->sessionEnd == c.expectedEnd);
    CHECK_FALSE(line->hasPipe);
}

TEST_CASE("bad command lines are refused") {
    // Each row breaks one rule or sits just past a limit. 0000000 would be in range as a number,
    // so it is its seven digits that refuse it. The explicit length 2 keeps the NUL in the string;
    // without it the text would end at "1" and be valid.
    auto args = GENERATE(values<std::vector<std::u16string>>({
        {},
        {u"connect"},
        {u"connect", u"12"},
        {u"connect", u"91", u"0"},
        {u"connect", u"0", u"86401"},
        {u"connect", u"1234567", u"0"},
        {u"connect", u"0", u"0000000"},
        {u"connect", u"", u"0"},
        {u"connect", u"+1", u"0"},
        {u"connect", u"-1", u"0"},
        {u"connect", u" 1", u"0"},
        {u"connect", u"1", u"0", u"0"},
        {u"connect", u"0x1", u"0"},
        {u"connect", u"\uFF11", u"0"},                 // full-width digit one
        {u"connect", u"\u0661", u"0"},                 // Arabic-Indic digit one
        {u"connect", std::u16string(u"1\0", 2), u"0"}, // NUL is outside 1..127
        {u"Connect", u"1", u"0"},
        {u"disconnect", u"--pipe"},
        {u"disconnect", u"x"},
        {u"DISCONNECT"},
        {u"remove", u"now"},
        {u"start"},
        {u"--pipe", u"\\\\.\\pipe\\TavoVPN-00000000000000000000000000000000"},
    }));
    CHECK_FALSE(parse(args));
}

TEST_CASE("the pipe option is taken from the end and removed") {
    const std::u16string pipe = u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef";
    auto line = parse({u"connect", u"12", u"3600", u"--pipe", pipe});
    REQUIRE(line);
    CHECK(line->hasPipe);
    CHECK(line->pipeName == pipe);
    // The option and its value are gone, leaving just the command and its two numbers.
    CHECK(line->arguments == std::vector<std::u16string>{u"connect", u"12", u"3600"});

    // Any text is taken as the pipe name here; its form is checked where it is used.
    auto other = parse({u"remove", u"--pipe", u"whatever"});
    REQUIRE(other);
    CHECK(other->command == Command::Remove);
    CHECK(other->pipeName == u"whatever");

    // Only exactly "--pipe" is the option.
    CHECK_FALSE(parse({u"disconnect", u"--PIPE", u"x"}));
}

TEST_CASE("text is reduced to ASCII with question marks") {
    // The length 6 carries the text past its embedded NUL. U+007F is kept, while NUL, U+00E9 and
    // U+0080 each become one question mark.
    CHECK(toAsciiOrQuestionMarks(std::u16string(u"a\u00e9\0\u007f\u0080z", 6)) == "a??\x7f?z");
}
