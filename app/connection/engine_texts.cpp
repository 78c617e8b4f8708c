/*
 * Turns engine failures, permission prompts and the kill-switch notice into sentences for the
 * user. The functions keep no state: the caller passes in the translator and, where the wording
 * depends on it, the platform. English literals serve as the lookup texts, so rewording one here
 * also changes what the translator is asked for. Failure texts go through a lookup by error kind
 * before being joined to the caller's lead-in, while the other two functions choose between
 * Windows wording and wording for everything else.
 */
#include "connection/engine_texts.h"

#include "ui/formatters.h"
#include "vpn/engine.h"

namespace engine_texts {

namespace {

// Picks the sentence by the error's kind, not its message, so the user gets translated advice for
// the known kinds.
QString sentence(const EngineError& e, const Translate& t) {
    using Kind = EngineError::Kind;
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind that has no sentence yet.
    switch (e.kind()) {
    case Kind::helperBadRequest:
        return t(QStringLiteral("The VPN helper did not understand the request. Install TavoVPN "
                                "again."));
    case Kind::configRefused:
        return t(QStringLiteral("The connection settings were refused. Click Reset connection "
                                "under Account, then connect again."));
    case Kind::wireGuardMissing:
        return t(QStringLiteral("WireGuard could not be installed on this computer."));
    case Kind::helperWorkFailed:
        return t(QStringLiteral("The VPN could not be changed on this computer. Try again."));
    case Kind::elevationFailed:
        return t(QStringLiteral("The VPN helper could not get administrator rights."));
    case Kind::dnsUnavailable:
        return t(QStringLiteral("The VPN's DNS settings cannot be applied: this computer needs "
                                "systemd-resolved or resolvconf."));
    case Kind::notAuthorised:
        return t(QStringLiteral("No password prompt could be shown (no authentication agent is "
                                "running), or this user may not change the network."));
    // The text is translated with {0} still in it and the detail goes in afterwards; filling it
    // first would give the translator a different text for each code.
    case Kind::helperStopped:
        return fillPlaceholders(t(QStringLiteral("The VPN helper stopped with code {0}.")),
                                {e.detail()});
    case Kind::programNotStarted:
        return fillPlaceholders(t(QStringLiteral("The program {0} could not be started.")),
                                {e.detail()});
    case Kind::programTimedOut:
        return fillPlaceholders(t(QStringLiteral("The program {0} did not answer in time.")),
                                {e.detail()});
    case Kind::noEngine:
        return t(QStringLiteral("This computer has no way to run the VPN."));
    case Kind::noKeys:
        return t(QStringLiteral("The VPN's keys could not be made."));
    // Leaves the switch for the error's own message, which is returned without passing through the
    // translator.
    case Kind::other:
        break;
    }
    return e.message();
}

} // namespace

// The lead-in is used as it comes, so the caller must translate it first. With an untranslated
// "Could not connect" and a helperStopped error whose detail is 3, the result is "Could not
// connect: The VPN helper stopped with code 3."
QString failure(const QString& leadIn, const std::exception& e, const Translate& t) {
    // The pointer form of the cast gives null for other exceptions instead of throwing. It needs
    // the original object: an exception copied into a plain std::exception would no longer be
    // recognised.
    const auto* engineError = dynamic_cast<const EngineError*>(&e);
    const QString what = engineError ? sentence(*engineError, t) : QString::fromUtf8(e.what());
    // Blank or whitespace-only details leave the lead-in alone, without a dangling colon. Trimming
    // serves only this test; the appended text keeps its spacing.
    return what.trimmed().isEmpty() ? leadIn : leadIn + QStringLiteral(": ") + what;
}

QString rights(Rights situation, Platform platform, const Translate& t) {
    // Every platform other than Windows gets the password wording.
    const bool windows = platform == Platform::Windows;
    switch (situation) {
    case Rights::asking:
        return windows ? t(QStringLiteral("Windows asks for permission to change the network. "
                                          "Choose Yes."))
                       : t(QStringLiteral("The system asks for your password to change the "
                                          "network. Enter it to continue."));
    case Rights::connectRefused:
        return windows ? t(QStringLiteral("Windows did not get permission, so nothing changed. "
                                          "Press Connect again and choose Yes."))
                       : t(QStringLiteral("The system did not get your password, so nothing "
                                          "changed. Click Connect again and enter it."));
    case Rights::disconnectRefused:
        return windows
                   ? t(QStringLiteral("Windows did not get permission, so the VPN is still on."))
                   : t(QStringLiteral("The system did not get your password, so the VPN is still "
                                      "on."));
    case Rights::signOutRefused:
        return windows ? t(QStringLiteral("Windows did not get permission, so you are still "
                                          "signed in. Try again and choose Yes."))
                       : t(QStringLiteral("The system did not get your password, so you are "
                                          "still signed in. Try again and enter it."));
    }
    // Reached only by a value that has no case above; the caller then gets an empty string.
    return {};
}

// The two texts promise different things: blocking outside traffic on Windows, sending all traffic
// through the VPN elsewhere. Keep that difference when rewording.
QString killSwitch(Platform platform, const Translate& t) {
    return platform == Platform::Windows
               ? t(QStringLiteral("Always on: while TavoVPN is connected, Windows blocks any "
                                  "internet traffic outside the VPN. The VPN keeps running when "
                                  "you close this window."))
               : t(QStringLiteral("Always on: while TavoVPN is connected, this computer sends all "
                                  "its internet traffic through the VPN. The VPN keeps running "
                                  "when you close this window."));
}

} // namespace engine_texts
