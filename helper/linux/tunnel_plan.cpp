/*
 * Turns a normalised configuration into a TunnelPlan, and a plan into the batch texts that `ip`
 * and `nft` read from standard input; no command is run here. tunnelPlan splits the text once:
 * interface settings go into fields of the plan, the rest into wgText for `wg setconf`. The up
 * functions build on that plan, while the down functions need none, so a tunnel can be taken down
 * without its configuration. Both directions share the same rule text, which keeps what is deleted
 * equal to what was added.
 */
#include "linux/helper_linux.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sstream>

namespace tavovpn::helper::linux_side {
namespace {

// "address" or "address/length": 4 or 6 for the family, 0 when it is neither. Each item becomes
// one word of an `ip` command, so nothing else may pass.
int familyOf(const std::string& cidr, int* length = nullptr) {
    const auto slash = cidr.find('/');
    const std::string address = cidr.substr(0, slash);
    unsigned char buffer[16];
    int family = 0;
    if (::inet_pton(AF_INET, address.c_str(), buffer) == 1) {
        family = 4;
    } else if (::inet_pton(AF_INET6, address.c_str(), buffer) == 1) {
        family = 6;
    } else {
        return 0;
    }
    int bits = family == 4 ? 32 : 128;
    if (slash != std::string::npos) {
        const std::string digits = cidr.substr(slash + 1);
        // The size and digit checks come before std::stoi, which throws on text without digits and
        // on numbers too large for an int.
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > bits) {
            return 0;
        }
        bits = std::stoi(digits);
    }
    if (length) {
        *length = bits;
    }
    return family;
}

// The host of "host:port" or "[v6]:port" when it is a literal address, with the port.
bool literalEndpoint(const std::string& endpoint, std::string* host, std::string* port) {
    // The last colon splits off the port, because an IPv6 address has colons of its own:
    // "[2001:db8::1]:51820" gives 2001:db8::1 and 51820.
    const auto colon = endpoint.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string h = endpoint.substr(0, colon);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
    }
    *port = endpoint.substr(colon + 1);
    if (port->empty() || port->size() > 5 ||
        port->find_first_not_of("0123456789") != std::string::npos || std::stoi(*port) > 65535) {
        return false;
    }
    *host = h;
    // familyOf also takes "address/length", so a slash has to be refused separately. A host name
    // gives false.
    return familyOf(h) != 0 && h.find('/') == std::string::npos;
}

// The first rule uses the main table but ignores its default route, so more specific routes such
// as the local network still win. The second sends what carries no mark to the tunnel's table. The
// first must have the lower priority number, as lower numbers are consulted first; otherwise local
// traffic would enter the tunnel too.
std::string rules(const char* verb) {
    const std::string table = std::to_string(kRouteTable);
    return std::string("rule ") + verb + " priority " + std::to_string(kMainRulePriority) +
           " table main suppress_prefixlength 0\n" + "rule " + verb + " priority " +
           std::to_string(kRulePriority) + " not fwmark " + table + " table " + table + "\n";
}

} // namespace

// Trims spaces around items: "a, b" gives "a" and "b". An empty item between two commas is kept,
// so that familyOf refuses it; an empty value gives an empty list.
std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(' ');
        out.push_back(first == std::string::npos
                          ? std::string()
                          : item.substr(first, item.find_last_not_of(' ') - first + 1));
    }
    return out;
}

// Expects normalised text: bare section headers and " = " between key and value. An Address or
// AllowedIPs item that is no literal address refuses the whole configuration, before anything on
// the system has changed.
std::optional<TunnelPlan> tunnelPlan(const std::string& normalised) {
    TunnelPlan plan;
    plan.dns = dnsSettings(normalised);
    std::istringstream lines(normalised);
    std::string line;
    bool interface = false;
    while (std::getline(lines, line)) {
        if (line == "[Interface]" || line == "[Peer]") {
            interface = line == "[Interface]";
            plan.wgText += line + "\n";
            continue;
        }
        // The first " = " splits the line, so the "=" padding at the end of a base64 key stays in
        // the value.
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) {
            plan.wgText += line + "\n";
            continue;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        // Address, MTU and DNS are wg-quick's own keys. `wg setconf` does not know them and would
        // fail, so they are kept out of wgText.
        if (interface && key == "Address") {
            for (const auto& a : commaList(value)) {
                if (familyOf(a) == 0) {
                    return std::nullopt;
                }
                plan.addresses.push_back(a);
            }
            continue;
        }
        if (interface && key == "MTU") {
            plan.mtu = std::stoi(value); // checked to be 576..9000
            continue;
        }
        if (interface && key == "DNS") {
            continue;
        }
        // Read for the routes and still passed on below, as WireGuard needs the line itself to
        // choose the peer.
        if (key == "AllowedIPs") {
            for (const auto& cidr : commaList(value)) {
                int length = 0;
                const int family = familyOf(cidr, &length);
                if (family == 0) {
                    return std::nullopt;
                }
                if (length == 0) {
                    (family == 4 ? plan.default4 : plan.default6) = true;
                } else if (std::find(plan.routes.begin(), plan.routes.end(), cidr) ==
                           plan.routes.end()) {
                    plan.routes.push_back(cidr);
                }
            }
        }
        if (key == "Endpoint") {
            Endpoint endpoint;
            // An endpoint given by name stays in wgText but gets no entry here, and so no firewall
            // rule.
            if (literalEndpoint(value, &endpoint.host, &endpoint.port)) {
                plan.endpoints.push_back(endpoint);
            }
        }
        plan.wgText += line + "\n";
    }
    if (plan.fullTunnel()) {
        // The WireGuard socket's own packets carry the mark and so keep to the main table.
        const std::string mark = "FwMark = " + std::to_string(kRouteTable) + "\n";
        // The mark must stand in the [Interface] section; 12 is the length of that header with its
        // line break.
        const auto at = plan.wgText.find("[Interface]\n");
        plan.wgText.insert(at == std::string::npos ? 0 : at + 12, mark);
    }
    return plan;
}

// The order counts, since `ip -batch` stops at the first failure: addresses, then the link up,
// then the routes that need it up. The policy rules come last, so no traffic is steered to the
// table before its default route is there.
std::string ipUpCommands(const TunnelPlan& plan, int mtu) {
    const std::string dev = std::string(" dev ") + kInterfaceName;
    const std::string table = std::to_string(kRouteTable);
    std::string out;
    for (const auto& a : plan.addresses) {
        out += "address add " + a + dev + "\n";
    }
    out += "link set" + dev + " mtu " + std::to_string(mtu) + " up\n";
    // "replace": a route the interface's own address already made is no error.
    for (const auto& r : plan.routes) {
        out += "route replace " + r + dev + "\n";
    }
    // Only the IPv6 route is made here. Its rules name no address to show the family, so they wait
    // for ip6UpCommands and `ip -6`.
    if (plan.default6) {
        out += "route add ::/0" + dev + " table " + table + "\n";
    }
    if (plan.default4) {
        out += "route add 0.0.0.0/0" + dev + " table " + table + "\n";
        out += rules("add");
    }
    return out;
}

std::string ip6UpCommands(const TunnelPlan& plan) {
    return plan.default6 ? rules("add") : std::string();
}

std::string firewallText(const TunnelPlan& plan) {
    // The old table goes first, so that a reconnect replaces it whole.
    std::string out = firewallDownText() + "table inet " + kFirewallTable + " {\n" +
                      "  chain preraw {\n    type filter hook prerouting priority raw; policy "
                      "accept;\n";
    // Drops packets for the tunnel's address that come in by another interface, unless their
    // source is this computer. Families without a default route through the tunnel get no such
    // rule.
    for (const auto& a : plan.addresses) {
        const std::string address = a.substr(0, a.find('/'));
        const int family = familyOf(address);
        if ((family == 4 && plan.default4) || (family == 6 && plan.default6)) {
            out += std::string("    iifname != \"") + kInterfaceName + "\" " +
                   (family == 4 ? "ip" : "ip6") + " daddr " + address +
                   " fib saddr type != local drop\n";
        }
    }
    out += "  }\n  chain premangle {\n    type filter hook prerouting priority mangle; policy "
           "accept;\n";
    // Puts the mark on the endpoints' replies. Without it the reverse-path check would look up the
    // way back in the tunnel's table and could drop them for arriving on another interface.
    for (const auto& endpoint : plan.endpoints) {
        out += std::string("    ") + (familyOf(endpoint.host) == 4 ? "ip" : "ip6") + " saddr " +
               endpoint.host + " udp sport " + endpoint.port + " meta mark set " +
               std::to_string(kRouteTable) + "\n";
    }
    out += "  }\n}\n";
    return out;
}

// Deleting the link takes its addresses and routes along, so just the rules need lines of their
// own. With both flags false the text is empty, and removeTunnel then does not start `ip`.
std::string ipDownCommands(bool withLink, bool withRules) {
    return (withLink ? std::string("link delete dev ") + kInterfaceName + "\n" : std::string()) +
           (withRules ? rules("delete") : std::string());
}

// The same text as for IPv4; the -6 given to `ip` by the caller makes it the other family's.
std::string ip6DownCommands() {
    return rules("delete");
}

std::string firewallDownText() {
    // Declared first, so that deleting a table that is not there is no error.
    return std::string("table inet ") + kFirewallTable + "\ndelete table inet " + kFirewallTable +
           "\n";
}

} // namespace tavovpn::helper::linux_side
