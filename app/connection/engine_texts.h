#pragma once

#include <QString>

#include <exception>
#include <functional>

// The words for what the tunnel engine reports, in the user's language. How the helper gets
// its rights differs by platform: Windows shows its elevation prompt ("Yes"), Linux asks for
// the user's password through polkit. The platform is a parameter so that both sets of words
// are tested on either; the client passes the one it was built for.
namespace engine_texts {

enum class Platform { Windows, Linux };

constexpr Platform buildPlatform() {
#ifdef Q_OS_WIN
    return Platform::Windows;
#else
    return Platform::Linux;
#endif
}

using Translate = std::function<QString(const QString&)>;

// `leadIn` (already translated), ": ", then what went wrong: a catalogue sentence for a failure
// the client can name, otherwise the raw text the system gave (never with a type prefix).
QString failure(const QString& leadIn, const std::exception& e, const Translate& t);

enum class Rights {
    asking,            // while the helper waits for the user's answer
    connectRefused,    // nothing changed
    disconnectRefused, // the tunnel is still up
    signOutRefused,    // the tunnel and the sign-in are kept
};
QString rights(Rights situation, Platform platform, const Translate& t);

// What the kill switch does while connected.
QString killSwitch(Platform platform, const Translate& t);

} // namespace engine_texts
