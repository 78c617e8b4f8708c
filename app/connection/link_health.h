#pragma once

#include "vpn/engine.h"

#include <QDateTime>
#include <optional>

// Whether traffic still gets through a tunnel that is up. Bytes sent without an answer prove
// nothing by themselves: an idle tunnel carries chatter nobody answers (multicast, retries to
// peers of the server before), so only evidence that chatter cannot produce counts:
// - with the latest handshake known: WireGuard starts a handshake when data it sent has had
//   no answer for KEEPALIVE_TIMEOUT + REKEY_TIMEOUT, so one that has not renewed a while after
//   that means its attempts are lost;
// - without it: a probe through the tunnel, asked for when sending goes unanswered.
// Anything received, or a renewed handshake, clears it at once.
class LinkHealth {
public:
    enum class State { good, unstable, down };

    // WireGuard's timers, in seconds, and the size of its keepalive message.
    static constexpr qint64 keepaliveTimeout = 10;
    static constexpr qint64 rekeyTimeout = 5;
    static constexpr qint64 keepaliveBytes = 32;
    // Unanswered data leads to a handshake attempt this long after it at the latest; each
    // attempt that goes unanswered is retried after REKEY_TIMEOUT.
    static constexpr qint64 handshakeDueSeconds = keepaliveTimeout + rekeyTimeout;
    static constexpr qint64 unstableAfterSeconds = handshakeDueSeconds + rekeyTimeout;
    static constexpr qint64 downAfterSeconds = unstableAfterSeconds + rekeyTimeout;

    // Probes: asked for once sending has gone unanswered this long; while they are answered,
    // the next waits twice as long as the one before (chatter can last all day), up to the
    // longest spacing; real traffic or a lost probe brings it back to the shortest.
    static constexpr qint64 probeAfterSeconds = keepaliveTimeout;
    static constexpr qint64 probeSpacingSeconds = 10;
    static constexpr qint64 longestProbeSpacingSeconds = 120;
    // A tick that sends this much is traffic, not chatter.
    static constexpr qint64 trafficBytes = 1024;
    // Lost probes in a row that show the link as down (one is unstable).
    static constexpr int downAfterLostProbes = 2;

    // Takes one sample; the state it leads to.
    State feed(const QDateTime& now, const TunnelStats& stats);
    // Whether a probe through the tunnel should start now.
    bool probeWanted(const QDateTime& now) const;
    void probeStarted(const QDateTime& now);
    // The probe's outcome: answered through the tunnel, or lost.
    State probeFinished(bool answered);
    State state() const { return m_state; }
    void reset();

private:
    void answered();

    std::optional<TunnelStats> m_last;
    // First tick of sending since the last sign of life.
    std::optional<QDateTime> m_unansweredSince;
    std::optional<QDateTime> m_lastProbe;
    qint64 m_spacing = probeSpacingSeconds;
    bool m_probing = false;
    int m_lostProbes = 0;
    State m_state = State::good;
};
