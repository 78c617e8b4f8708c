/*
 * Checks the helper's text builders and parsers by calling them with fixed input and comparing the
 * results with texts written out in full, so nothing here starts a process or touches a file. The
 * tests of the scheduled tasks go through shared helpers: narrow turns UTF-16 into plain ASCII,
 * element cuts one value out of the XML, and unbase64 turns an encoded command back into bytes.
 * Where a test has a table of cases, Catch runs its whole body again for each row. The tests share
 * no changing state, so their order does not matter.
 */
#include "u16_printing.h"

#include "core/command_line.h"
#include "core/texts.h"

#include <cctype>

using namespace tavovpn::helper;

TEST_CASE("pipe names") {
    // Sixteen bytes must give 32 digits, two a byte, high half first: 0x01 becomes "01" and 0x9c
    // becomes "9c". The zero bytes show that padding is kept.
    const std::uint8_t bytes[16] = {0x00, 0x01, 0xab, 0xff, 0x10, 0x9c, 0, 0,
                                    0,    0,    0,    0,    0,    0,    0, 0x7e};
    const std::u16string name = pipeNameFromBytes(bytes);
    CHECK(name == u"\\\\.\\pipe\\TavoVPN-0001abff109c000000000000000000"
                  u"7e");
    CHECK(isValidPipeName(name));
    // The check takes hexadecimal digits of either case, although the name built above has
    // lower-case ones.
    CHECK(isValidPipeName(u"\\\\.\\pipe\\TavoVPN-0123456789ABCDEFabcdef0123456789"));

    auto bad = GENERATE(as<std::u16string>{},
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcde",   // 31
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef0", // 33
                        u"\\\\.\\pipe\\TavoVPM-0123456789abcdef0123456789abcdef",
                        u"\\\\server\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef",
                        u"\\\\.\\pipe\\tavovpn-0123456789abcdef0123456789abcdef",
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdeg",
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcd\uFF10f", u"");
    CHECK_FALSE(isValidPipeName(bad));
}

TEST_CASE("relay parameters quote each argument") {
    CHECK(relayParameters({u"connect", u"12", u"3600"}, u"\\\\.\\pipe\\TavoVPN-x") ==
          u"\"connect\" \"12\" \"3600\" --pipe \\\\.\\pipe\\TavoVPN-x");
    // With no pipe name the --pipe option goes too, but the space after the last argument stays.
    CHECK(relayParameters({u"disconnect"}, u"") == u"\"disconnect\" ");
}

TEST_CASE("installer and tunnel argument texts") {
    CHECK(installerArguments(u"C:\\app\\wireguard\\wireguard-amd64-0.5.3.msi") ==
          u"/i \"C:\\app\\wireguard\\wireguard-amd64-0.5.3.msi\" /qn /norestart DO_NOT_LAUNCH=1");
    CHECK(installTunnelArguments(u"C:\\ProgramData\\TavoVPN\\TavoVPN.conf") ==
          u"/installtunnelservice \"C:\\ProgramData\\TavoVPN\\TavoVPN.conf\"");
}

namespace {

// REQUIRE ends the test at the first character outside ASCII, so the cast below never cuts a value
// short.
std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        REQUIRE(c < 128);
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The text between <tag> and </tag>, exactly once in `xml`.
std::string element(const std::string& xml, const std::string& tag) {
    // The opening tag is matched without attributes, so an element that has some is not found and
    // the REQUIRE below fails.
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto at = xml.find(open);
    REQUIRE(at != std::string::npos);
    // A second opening tag would make it unclear which value is meant, so it ends the test instead
    // of the first one being used.
    REQUIRE(xml.find(open, at + 1) == std::string::npos);
    const auto end = xml.find(close, at);
    REQUIRE(end != std::string::npos);
    return xml.substr(at + open.size(), end - at - open.size());
}

// Collects six bits a character and gives out a byte as soon as eight are there. For "Zg==", Z is
// 25 and g is 38, so value is 25 * 64 + 38 = 1638 with 12 bits; shifting out the 4 spare ones
// leaves 102, which is "f". Old bits run off the top of value harmlessly, because only the newest
// ones are read.
std::string unbase64(std::string_view text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        // Padding ends the data; the bits still waiting are filler and are dropped.
        if (c == '=') {
            break;
        }
        const auto index = alphabet.find(c);
        REQUIRE(index != std::string::npos);
        value = value << 6 | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace

TEST_CASE("Base64") {
    // The inputs leave one, two and no bytes over after groups of three, which gives two, one and
    // no padding signs. The last row needs its length of 3, since a plain literal would end at the
    // zero byte; its bytes above 0x7f also reach the last two letters of the alphabet, "+" and
    // "/".
    auto [bytes, text] = GENERATE(table<std::string, std::string>({
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {std::string("\xff\x00\xfe", 3), "/wD+"},
    }));
    CHECK(base64(bytes) == text);
}

TEST_CASE("the session-end task runs wireguard.exe once, as SYSTEM") {
    // The path holds characters that XML reserves, and the date has one-digit parts, so both
    // escaping and zero padding show in the values below.
    const std::string xml = narrow(sessionEndTaskXml(
        u"C:\\Program Files\\Wire&Guard <x>\\wireguard.exe", taskTime(2026, 3, 9, 7, 5, 0)));
    CHECK(element(xml, "Command") == "C:\\Program Files\\Wire&amp;Guard &lt;x&gt;\\wireguard.exe");
    CHECK(element(xml, "Arguments") == "/uninstalltunnelservice TavoVPN");
    CHECK(element(xml, "StartBoundary") == "2026-03-09T07:05:00+00:00");
    // S-1-5-18 is the well-known identifier of the SYSTEM account and does not depend on the
    // language of Windows.
    CHECK(element(xml, "UserId") == "S-1-5-18");
    CHECK(element(xml, "RunLevel") == "HighestAvailable");
    CHECK(xml.find("<Repetition>") == std::string::npos);
}

TEST_CASE("the clean-up task carries its script and runs it every 30 minutes, as SYSTEM") {
    const std::string xml =
        narrow(cleanupTaskXml(u"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                              taskTime(2026, 12, 16, 22, 0, 0)));
    CHECK(element(xml, "Command") ==
          "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
    // The inner call narrows the search to the Repetition element, so an Interval elsewhere in the
    // XML could not satisfy this check. PT30M is the ISO 8601 form of 30 minutes.
    CHECK(element(element(xml, "Repetition"), "Interval") == "PT30M");
    CHECK(element(xml, "UserId") == "S-1-5-18");
    // No file: the script itself is the encoded command, as UTF-16LE.
    const std::string arguments = element(xml, "Arguments");
    const std::string prefix = "-NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle "
                               "Hidden -EncodedCommand ";
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    REQUIRE(arguments.rfind(prefix, 0) == 0);
    const std::string utf16le = unbase64(arguments.substr(prefix.size()));
    std::string script;
    // Takes the bytes in pairs, low byte first. An ASCII character has a zero high byte, so the
    // low bytes alone give the script back.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        CHECK(utf16le[i + 1] == '\0');
        script.push_back(utf16le[i]);
    }
    CHECK(script == cleanupScript());
    CHECK(arguments.size() < 32768); // the longest command line Windows starts
}

TEST_CASE("the clean-up script removes its task before the folder, and only a folder of ours") {
    const std::string& script = cleanupScript();
    for (std::size_t i = 0; i < script.size(); ++i) {
        CHECK(static_cast<unsigned char>(script[i]) < 128);
        // Lines end in CR LF. The search for the end of the $ours line further down relies on the
        // carriage return.
        if (script[i] == '\n') {
            CHECK(script[i - 1] == '\r');
        }
    }
    const auto stillInstalled =
        script.find("if (Get-AppxPackage -AllUsers -Name 'Halvenor.TavoVPN') { exit 0 }");
    const auto unregister = script.find("Unregister-ScheduledTask -TaskName 'TavoVPN cleanup'");
    const auto remove = script.find("Remove-Item -LiteralPath $data -Recurse -Force");
    // These must hold before the positions are compared: a text that is not found gives npos, the
    // largest value, and "unregister < remove" would then pass without any Remove-Item.
    REQUIRE(stillInstalled != std::string::npos);
    REQUIRE(unregister != std::string::npos);
    REQUIRE(remove != std::string::npos);
    // The early exit has to come first, or the script would take down its task and the data while
    // the package is still installed for some user.
    CHECK(stillInstalled < unregister);
    CHECK(unregister < remove);
    // The folder, and the marker in it, count only when it is a real folder that
    // Administrators or SYSTEM own: any user may create one under that name.
    const auto line = script.rfind('\n', remove) + 1;
    // Whatever precedes Remove-Item on its own line must be exactly this condition, so the
    // deletion cannot move out from under it unnoticed.
    CHECK(script.substr(line, remove - line) == "if ($ours) { ");
    CHECK(script.find(
              "if ($ours -and (Test-Path -LiteralPath (Join-Path $data 'installed-wireguard')))") !=
          std::string::npos);
    const auto ours = script.find("$ours = ");
    REQUIRE(ours != std::string::npos);
    const std::string check = script.substr(ours, script.find('\r', ours) - ours);
    // The condition must ask for a folder, look at the reparse point attribute that junctions and
    // symbolic links carry, and name the owners: S-1-5-32-544 is the Administrators group,
    // S-1-5-18 is SYSTEM.
    for (const char* part :
         {"$item.PSIsContainer", "ReparsePoint", "'S-1-5-32-544'", "'S-1-5-18'"}) {
        CAPTURE(part);
        CHECK(check.find(part) != std::string::npos);
    }
}

TEST_CASE("children get only the system's folders and search path") {
    // Cuts an environment block into its entries. Each entry ends with a zero character and an
    // empty entry ends the block, so "A=1", zero, "B=2", zero, zero gives two entries.
    auto entriesOf = [](const std::u16string& block) {
        std::vector<std::string> entries;
        for (std::size_t at = 0; at < block.size() && block[at] != u'\0';) {
            const auto end = block.find(u'\0', at);
            entries.push_back(narrow(block.substr(at, end - at)));
            at = end + 1;
        }
        return entries;
    };
    const std::u16string block =
        childEnvironment(u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\ProgramData",
                         u"C:\\Program Files", u"C:\\ProgramData\\TavoVPN\\temp");
    const std::vector<std::string> entries = entriesOf(block);
    // Without two characters the subtraction below would wrap around and substr would throw.
    REQUIRE(block.size() >= 2);
    CHECK(block.substr(block.size() - 2) == std::u16string(2, u'\0'));
    const std::vector<std::string> expected = {
        "ALLUSERSPROFILE=C:\\ProgramData",
        "ComSpec=C:\\Windows\\system32\\cmd.exe",
        "OS=Windows_NT",
        "Path=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
        "PATHEXT=.COM;.EXE;.BAT;.CMD",
        "ProgramData=C:\\ProgramData",
        "ProgramFiles=C:\\Program Files",
        "SystemDrive=C:",
        "SystemRoot=C:\\Windows",
        "TEMP=C:\\ProgramData\\TavoVPN\\temp",
        "TMP=C:\\ProgramData\\TavoVPN\\temp",
        "windir=C:\\Windows",
    };
    CHECK(entries == expected);
    // Windows wants the block sorted by name, ignoring case.
    auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Only the part before "=" counts for the order, so values play no role in it.
        return text.substr(0, text.find('='));
    };
    // The comparison is strict, so it also rules out two entries whose names differ only in case.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        CHECK(lower(entries[i - 1]) < lower(entries[i]));
    }
    // No private temporary folder: no TEMP or TMP at all, never the shared Windows\Temp.
    auto withoutTemp = expected;
    std::erase_if(withoutTemp, [](const std::string& e) {
        return e.rfind("TEMP=", 0) == 0 || e.rfind("TMP=", 0) == 0;
    });
    CHECK(entriesOf(childEnvironment(u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\ProgramData",
                                     u"C:\\Program Files", u"")) == withoutTemp);
    // A folder Windows did not report, or a temporary folder that is not a full path: no
    // environment, and so no child at all.
    CHECK(childEnvironment(u"", u"C:\\Windows\\system32", u"C:\\ProgramData", u"C:\\Program Files",
                           u"")
              .empty());
    // "\temp" has no drive and would depend on the current one, so the whole block is refused, not
    // just the two temporary entries.
    CHECK(childEnvironment(u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\ProgramData",
                           u"C:\\Program Files", u"\\temp")
              .empty());
}

TEST_CASE("marker content") {
    // The sentence has 46 characters, and CR LF makes 48.
    CHECK(installedMarker().size() == 48);
    CHECK(installedMarker() == "WireGuard for Windows was installed by TavoVPN\r\n");
}

TEST_CASE("package candidates are the matching names, in a bounded number") {
    // A match needs the start "wireguard-amd64-" with its last dash and the end ".msi", both in
    // any case. That drops ".msix", the x86 package and "wireguard-amd64.msi"; the others keep
    // their order and spelling.
    CHECK(packageCandidates({u"wireguard-amd64-0.5.3.msi", u"wireguard-amd64-0.5.3.msi.msi",
                             u"wireguard-amd64-9.msix", u"WireGuard-AMD64-1.0.MSI",
                             u"wireguard-x86-0.5.3.msi", u"wireguard-amd64.msi"}) ==
          std::vector<std::u16string>{u"wireguard-amd64-0.5.3.msi",
                                      u"wireguard-amd64-0.5.3.msi.msi",
                                      u"WireGuard-AMD64-1.0.MSI"});
    CHECK(packageCandidates({}).empty());
    // Five names over the limit, all equal: the full count in the result shows that duplicates are
    // not merged.
    const std::vector<std::u16string> many(kMaxPackageCandidates + 5, u"wireguard-amd64-1.msi");
    CHECK(packageCandidates(many).size() == kMaxPackageCandidates);
}

TEST_CASE("versions are compared number by number") {
    // Missing parts count as 0, and a part goes up to 65535. "000001" is refused although its
    // value would fit, and so is a full-width digit.
    auto [text, parsed] = GENERATE(table<std::u16string_view, std::optional<Version>>({
        {u"0.5.3", Version{0, 5, 3, 0}},
        {u"0.5.10", Version{0, 5, 10, 0}},
        {u"1", Version{1, 0, 0, 0}},
        {u"1.2.3.4", Version{1, 2, 3, 4}},
        {u"65535.0", Version{65535, 0, 0, 0}},
        {u"", std::nullopt},
        {u"1..2", std::nullopt},
        {u"1.2.", std::nullopt},
        {u".1", std::nullopt},
        {u"1.2.3.4.5", std::nullopt},
        {u"65536", std::nullopt},
        {u"000001", std::nullopt},
        {u"1.2-rc1", std::nullopt},
        {u"\xFF11", std::nullopt},
    }));
    CAPTURE(toAsciiOrQuestionMarks(text));
    CHECK(parseVersion(text) == parsed);
    // As text "0.5.10" would sort before "0.5.3"; as numbers 10 is greater than 3.
    CHECK(parseVersion(u"0.5.10") > parseVersion(u"0.5.3"));
    CHECK(parseVersion(u"1.0") == parseVersion(u"1.0.0.0"));
}

TEST_CASE("store package detection is case-insensitive") {
    CHECK(isStorePackagePath(u"C:\\Program Files\\WindowsApps\\Halvenor.TavoVPN_1.0\\h.exe"));
    CHECK_FALSE(isStorePackagePath(u"C:\\Program Files\\TavoVPN\\tavovpn-helper.exe"));
    // The text "WindowsApps" alone is not enough; here it starts a file name and is not a folder.
    CHECK_FALSE(isStorePackagePath(u"C:\\WindowsApps.exe"));
}

TEST_CASE("handshake output") {
    struct Case {
        const char* output;
        bool handshake;
    };
    // One peer with a time other than zero is enough. The time must follow a tab and consist of
    // digits, one of them not 0: "000" is no handshake, "0001" is one. The 26-digit row would not
    // fit a 64-bit number and must still count.
    auto c = GENERATE(values<Case>({
        {"", false},
        {"key1=\t0\n", false},
        {"key1=\t0\nkey2=\t0\n", false},
        {"key1=\t0\nkey2=\t1712345678\n", true},
        {"key1=\t000\n", false},
        {"key1=\t0001\n", true},
        {"key1=\t\n", false},
        {"key1=\t-5\n", false},
        {"key1=\t99999999999999999999999999\n", true},
        {"key1= 1712345678\n", false},
    }));
    CAPTURE(c.output);
    CHECK(hasHandshakeInOutput(c.output) == c.handshake);
}

TEST_CASE("places are only ever under a folder Windows reported") {
    // Only a drive letter, a colon and a backslash make a usable start. The tail is appended as it
    // is, so "d:\" ends up with two backslashes.
    auto [folder, joined] = GENERATE(table<std::u16string, std::u16string>({
        {u"C:\\Program Files", u"C:\\Program Files\\WireGuard"},
        {u"d:\\", u"d:\\\\WireGuard"},
        // Windows could not report the folder, or reported something that is not a full path:
        // never the root of the current drive or a folder relative to it.
        {u"", u""},
        {u"\\", u""},
        {u"C:", u""},
        {u"C:Program Files", u""},
        {u"Program Files", u""},
        {u"\\\\server\\share", u""},
        {u"1:\\x", u""},
    }));
    CHECK(underFolder(folder, u"\\WireGuard") == joined);
}
