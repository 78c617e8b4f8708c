/*
 * Turns the DNS lines of a normalised configuration into what the system's resolver needs.
 * dnsSettings sorts the values, and dnsRoute picks the mechanism from those settings and the
 * programs present. For systemd-resolved the commands are run here; for resolvconf only the record
 * name and input text are built.
 */
#include "linux/helper_linux.h"

#include <arpa/inet.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavovpn::helper::linux_side {
namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because a
// folder can pass X_OK too.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isAddress(const std::string& text) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

} // namespace

DnsSettings dnsSettings(const std::string& normalised) {
    // As wg-quick reads them: addresses are servers, anything else a search domain.
    DnsSettings dns;
    std::istringstream lines(normalised);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("DNS = ", 0) != 0) {
            continue;
        }
        for (const auto& value : commaList(line.substr(6))) {
            if (!value.empty()) {
                (isAddress(value) ? dns.servers : dns.domains).push_back(value);
            }
        }
    }
    return dns;
}

// The empty case comes first, so a configuration without DNS settings is never Impossible, even
// where no resolver tool exists.
DnsRoute dnsRoute(const Paths& paths, const DnsSettings& dns) {
    if (dns.servers.empty() && dns.domains.empty()) {
        return DnsRoute::None;
    }
    // The program alone is not enough: the socket shows that the service is running.
    if (isExecutableFile(paths.resolvectl) && ::access(paths.resolvedSocket.c_str(), F_OK) == 0) {
        return DnsRoute::Resolved;
    }
    for (const auto& candidate : paths.resolvconf) {
        if (isExecutableFile(candidate)) {
            return DnsRoute::Resolvconf;
        }
    }
    return DnsRoute::Impossible;
}

bool applyDnsThroughResolved(const Paths& paths, const DnsSettings& dns) {
    // The tunnel's servers for every name ("~." routes all lookups to this link), so nothing
    // is resolved outside it.
    // "--" first: what follows is never read as an option, whatever the configuration holds.
    std::vector<std::string> servers{paths.resolvectl, "--", "dns", kInterfaceName};
    servers.insert(servers.end(), dns.servers.begin(), dns.servers.end());
    std::vector<std::string> domains{paths.resolvectl, "--", "domain", kInterfaceName, "~."};
    domains.insert(domains.end(), dns.domains.begin(), dns.domains.end());
    const std::vector<std::string> defaultRoute{paths.resolvectl, "--", "default-route",
                                                kInterfaceName, "yes"};
    // Stops at the first command that does not exit with 0; a time-out (-1) counts as failure.
    // Each command has its own time limit.
    return runProcess(servers, nullptr, kTunnelCommandTimeoutMs) == 0 &&
           runProcess(domains, nullptr, kTunnelCommandTimeoutMs) == 0 &&
           runProcess(defaultRoute, nullptr, kTunnelCommandTimeoutMs) == 0;
}

std::string resolvconfName(const std::string& interfaceOrder) {
    // The first "<name>*" line names the class that resolvconf puts first; VPN records go there.
    std::istringstream lines(interfaceOrder);
    std::string line;
    while (std::getline(lines, line)) {
        // The "*" must be the only character outside letters, digits and "-", and the last one.
        // "tun*" gives "tun.TavoVPN"; "tun[0-9]*" is passed over because of its "[", and a lone
        // "*" is too short.
        if (line.size() >= 2 && line.back() == '*' &&
            line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789-") == line.size() - 1) {
            return line.substr(0, line.size() - 1) + "." + kInterfaceName;
        }
    }
    return kInterfaceName;
}

// All domains share one "search" line, since resolv.conf readers let a later search line replace
// an earlier one. No settings give an empty text.
std::string resolvconfText(const DnsSettings& dns) {
    std::string text;
    for (const auto& server : dns.servers) {
        text += "nameserver " + server + "\n";
    }
    if (!dns.domains.empty()) {
        text += "search";
        for (const auto& domain : dns.domains) {
            text += " " + domain;
        }
        text += "\n";
    }
    return text;
}

} // namespace tavovpn::helper::linux_side
