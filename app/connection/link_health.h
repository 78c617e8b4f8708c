#pragma once

#include "vpn/engine.h"

#include <QDateTime>
#include <optional>

// Whether traffic still gets through a tunnel that is up, read from the tunnel's own
// evidence at each tick: sending that goes on without anything received, and how old the
// last handshake is. An idle tunnel proves nothing either way, so it keeps what it showed.
class LinkHealth {
public:
    enum class State { good, unstable, down };

    // A tick counts as sending when more than a keepalive went out (keepalives are never
    // answered, and some engines count them).
    static constexpr qint64 sendingBytes = 100;
    // Unanswered sending for this long (in this many ticks) is unstable, then down while
    // it goes on.
    static constexpr qint64 unstableAfterSeconds = 8;
    static constexpr int unstableAfterSends = 2;
    static constexpr qint64 downAfterSeconds = 20;
    static constexpr int downAfterSends = 3;
    static constexpr qint64 stillTryingSeconds = 15;
    // WireGuard rejects a session this old: a peer still sending without a newer
    // handshake gets nothing through.
    static constexpr qint64 handshakeRejectedAfterSeconds = 180;

    // Takes one sample; the state it leads to.
    State feed(const QDateTime& now, const TunnelStats& stats);
    State state() const { return m_state; }
    void reset();

private:
    std::optional<TunnelStats> m_last;
    // Sending since the last received bytes: first and last tick, and how many ticks.
    std::optional<QDateTime> m_firstSend, m_lastSend;
    int m_sends = 0;
    State m_state = State::good;
};
