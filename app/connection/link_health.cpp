#include "connection/link_health.h"

#include <algorithm>

void LinkHealth::reset() {
    m_last.reset();
    m_unansweredSince.reset();
    m_lastProbe.reset();
    m_spacing = probeSpacingSeconds;
    m_probing = false;
    m_lostProbes = 0;
    m_state = State::good;
}

void LinkHealth::answered() {
    m_unansweredSince.reset();
    m_lostProbes = 0;
    m_state = State::good;
}

LinkHealth::State LinkHealth::feed(const QDateTime& now, const TunnelStats& stats) {
    // Counters that go back belong to a new tunnel: start over from this sample.
    if (!m_last || stats.rx < m_last->rx || stats.tx < m_last->tx) {
        reset();
        m_last = stats;
        return m_state;
    }
    const qint64 sent = stats.tx - m_last->tx;
    const bool alive = stats.rx > m_last->rx || stats.handshake > m_last->handshake;
    m_last = stats;
    if (sent >= trafficBytes)
        m_spacing = probeSpacingSeconds;
    if (alive) {
        m_spacing = probeSpacingSeconds;
        answered();
        return m_state;
    }
    if (sent > keepaliveBytes && !m_unansweredSince)
        m_unansweredSince = now;
    // Without a handshake time, only probes tell.
    if (!m_unansweredSince || stats.handshake <= 0)
        return m_state;
    const qint64 waited = m_unansweredSince->secsTo(now);
    if (waited >= downAfterSeconds)
        m_state = State::down;
    else if (waited >= unstableAfterSeconds)
        m_state = State::unstable;
    return m_state;
}

bool LinkHealth::probeWanted(const QDateTime& now) const {
    if (!m_last || m_last->handshake > 0 || m_probing || !m_unansweredSince ||
        m_unansweredSince->secsTo(now) < probeAfterSeconds)
        return false;
    return !m_lastProbe || m_lostProbes > 0 || m_lastProbe->secsTo(now) >= m_spacing;
}

void LinkHealth::probeStarted(const QDateTime& now) {
    m_probing = true;
    m_lastProbe = now;
}

LinkHealth::State LinkHealth::probeFinished(bool wasAnswered) {
    m_probing = false;
    if (wasAnswered) {
        // Chatter that keeps going unanswered is asked about less and less often.
        if (m_unansweredSince)
            m_spacing = std::min(m_spacing * 2, longestProbeSpacingSeconds);
        answered();
        return m_state;
    }
    // Received bytes meanwhile already said the link works.
    if (!m_unansweredSince)
        return m_state;
    m_spacing = probeSpacingSeconds;
    ++m_lostProbes;
    m_state = m_lostProbes >= downAfterLostProbes ? State::down : State::unstable;
    return m_state;
}
