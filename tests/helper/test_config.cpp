/*
 * Checks validateConfig, which takes configuration text and returns either a normalised copy or an
 * empty optional. Small builders assemble a smallest valid text from an interface section and a
 * peer section, and the tests then add, drop or reorder parts of it, so that a refusal can be
 * traced to the one change made. One test compares the normalised output in full; most others look
 * only at whether the text was accepted.
 */
#include <catch2/catch.hpp>

#include "core/config.h"

#include <string>

using namespace tavovpn::helper;

namespace {

const std::string kKey = "yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=";
const std::string kKey2 = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

std::string interfaceSection() {
    return "[Interface]\nPrivateKey = " + kKey + "\n";
}
// Ends in a newline and leaves the peer section open, so a test can append further peer settings
// straight after it.
std::string peer(const std::string& key = kKey2) {
    return "[Peer]\nPublicKey = " + key + "\n";
}
std::string minimal() {
    return interfaceSection() + peer();
}

// Reduces the result to accepted or refused; tests that care about the output call validateConfig
// themselves.
bool valid(const std::string& text) {
    return validateConfig(text).has_value();
}

} // namespace

TEST_CASE("a full configuration is normalised") {
    // Mixes what the parser must tolerate: CRLF and LF endings, blank lines, comments, indented
    // lines, uneven spaces around "=", and a last line with no newline.
    const std::string text = "# written by the client\r\n"
                             "\r\n"
                             "  [Interface]  \r\n"
                             "PrivateKey=" +
                             kKey +
                             "\r\n"
                             "\tAddress = 10.8.0.2/32, fd00::2/128\r\n"
                             "DNS = 1.1.1.1, dns.example-host.tz\r\n"
                             "MTU = 1420\r\n"
                             "[Peer]\r\n"
                             "# the server\r\n"
                             "PublicKey =" +
                             kKey2 +
                             "\r\n"
                             "PresharedKey = " +
                             kKey +
                             "\r\n"
                             "AllowedIPs = 0.0.0.0/0, ::/0\r\n"
                             "Endpoint = [2001:db8::1]:51820\r\n"
                             "PersistentKeepalive = 25\r\n"
                             "[Peer]\n"
                             "PublicKey = " +
                             kKey +
                             "\n"
                             "AllowedIPs = 10.0.0.0/8\n"
                             "AllowedIPs = 192.168.0.0/16";
    // Comments and blank lines are dropped, each setting becomes "Name = value" with an LF ending,
    // and one blank line precedes each peer. Order is kept, and the two AllowedIPs lines stay
    // separate rather than being merged.
    const std::string expected = "[Interface]\n"
                                 "PrivateKey = " +
                                 kKey +
                                 "\n"
                                 "Address = 10.8.0.2/32, fd00::2/128\n"
                                 "DNS = 1.1.1.1, dns.example-host.tz\n"
                                 "MTU = 1420\n"
                                 "\n[Peer]\n"
                                 "PublicKey = " +
                                 kKey2 +
                                 "\n"
                                 "PresharedKey = " +
                                 kKey +
                                 "\n"
                                 "AllowedIPs = 0.0.0.0/0, ::/0\n"
                                 "Endpoint = [2001:db8::1]:51820\n"
                                 "PersistentKeepalive = 25\n"
                                 "\n[Peer]\n"
                                 "PublicKey = " +
                                 kKey +
                                 "\n"
                                 "AllowedIPs = 10.0.0.0/8\n"
                                 "AllowedIPs = 192.168.0.0/16\n";
    auto normalised = validateConfig(text);
    REQUIRE(normalised);
    CHECK(*normalised == expected);
    // The normalised form is itself valid and unchanged by a second pass.
    CHECK(validateConfig(*normalised) == normalised);
}

TEST_CASE("structure rules") {
    CHECK(valid(minimal()));
    CHECK_FALSE(valid(""));
    CHECK_FALSE(valid(interfaceSection()));          // no peer
    CHECK_FALSE(valid("[Interface]\n" + peer()));    // no private key
    CHECK_FALSE(valid(peer() + interfaceSection())); // peer first
    CHECK_FALSE(valid(interfaceSection() + "[Interface]\n" + peer()));
    CHECK_FALSE(valid("MTU = 1420\n" + minimal()));                // setting before any section
    CHECK_FALSE(valid(interfaceSection() + "Address\n" + peer())); // no "="
    // A peer without a public key must be caught when the next header begins, not just at the end
    // of the text. Here the second peer is complete, so a check of the last section alone would
    // miss the first.
    CHECK_FALSE(valid(interfaceSection() + "[Peer]\n[Peer]\nPublicKey = " + kKey2 + "\n"));
    CHECK_FALSE(valid(interfaceSection() + peer() + "[Peer]\nEndpoint = a:1\n")); // last lacks key
    CHECK_FALSE(valid("[interface]\nPrivateKey = " + kKey + "\n" + peer()));      // letter case
    CHECK_FALSE(valid(interfaceSection() + "[Peer] x\nPublicKey = " + kKey2 + "\n"));

    // Eight peers is the most accepted and a ninth is refused. All of them share one public key,
    // so this also shows that repeated keys are allowed.
    std::string eight = interfaceSection();
    for (int i = 0; i < 8; ++i) {
        eight += peer();
    }
    CHECK(valid(eight));
    CHECK_FALSE(valid(eight + peer()));
}

TEST_CASE("setting values follow their rules") {
    struct Case {
        const char* line;
        // Choosing the right section matters: a setting put in the wrong one is refused whatever
        // its value, and would hide the rule that the row is meant to test.
        bool interface; // in the interface section, else in the peer section
        bool ok;
    };
    // Numeric rows sit on either side of each bound: MTU 576 and 9000 pass, 575 and 9001 fail.
    // 0001420 has an allowed value but seven digits, so it fails on length. List items are checked
    // one by one, so "-h" is refused even after a good address. The PresharedKey rows fail for a
    // missing "=", for "==" padding that leaves too few bytes, and for a "-" that is not in the
    // standard Base64 alphabet. Unlisted names such as PostUp are refused, not skipped.
    auto c = GENERATE(values<Case>({
        {"MTU = 576", true, true},
        {"MTU = 9000", true, true},
        {"MTU = 575", true, false},
        {"MTU = 9001", true, false},
        {"MTU = 0001420", true, false},
        {"MTU = 1420 ", true, true},
        {"PersistentKeepalive = 0", false, true},
        {"PersistentKeepalive = 65535", false, true},
        {"PersistentKeepalive = 65536", false, false},
        {"PersistentKeepalive = -1", false, false},
        {"Address = 10.8.0.2/32, fd00::2/128", true, true},
        {"Address = 10.8.0.g/32", true, false},
        {"Address = 10.8.0.2/32;rm", true, false},
        {"DNS = one.one.one-dns.tz, 1.1.1.1", true, true},
        {"DNS = a_b", true, false},
        {"DNS = 10.0.0.1, -h", true, false},
        {"DNS = --help", true, false},
        {"DNS = dns-1.example.tz, 10.0.0.1", true, true},
        {"Endpoint = vpn.example.tz:51820", false, true},
        {"Endpoint = [2001:db8::1]:51820", false, true},
        {"Endpoint = vpn.example.tz", false, false},
        {"Endpoint = vpn example:1", false, false},
        {"ListenPort = 51820", true, false},
        {"PostUp = calc.exe", true, false},
        {"Table = off", true, false},
        {"privatekey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=", true, false},
        {"PresharedKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk", false, false},
        {"PresharedKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBm==", false, false},
        {"PresharedKey = yAnz5TF-lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=", false, false},
        {"AllowedIPs =", false, false},
        {"Address = 10.0.0.1/32", false, false}, // interface setting in a peer
        {"Endpoint = a:1", true, false},         // peer setting in the interface
    }));
    // Prints the row's setting when a check fails, since all rows share the same CHECK.
    CAPTURE(c.line);
    // An interface setting must go in before the peer header, so the text is built around it; a
    // peer setting can simply follow the minimal text, whose last section is the peer.
    std::string text =
        c.interface ? interfaceSection() + c.line + "\n" + peer() : minimal() + c.line + "\n";
    CHECK(valid(text) == c.ok);
}

TEST_CASE("value and text length limits") {
    // A run of 512 digits is no real address range, yet it passes: the value is held to its length
    // and characters, not parsed as an address. One more digit makes 513 and is refused.
    std::string longest(512, '1');
    CHECK(valid(minimal() + "AllowedIPs = " + longest + "\n"));
    CHECK_FALSE(valid(minimal() + "AllowedIPs = " + longest + "1\n"));

    std::string text = minimal();
    // The padding is a single comment line. Its "#" characters fill all but one byte of the
    // remaining room and the newline takes the last, giving exactly kMaxConfigBytes. The
    // subtraction is unsigned, so the minimal text must stay shorter than the limit.
    std::string padded = text + std::string(kMaxConfigBytes - text.size() - 1, '#') + "\n";
    REQUIRE(padded.size() == kMaxConfigBytes);
    // The comment is dropped, so both texts normalise to the same output. One extra newline then
    // exceeds the limit, although a blank line is otherwise harmless; the size of the raw input is
    // what counts.
    CHECK(validateConfig(padded) == validateConfig(text));
    CHECK_FALSE(valid(padded + "\n"));
}
