#include "connection/link_health.h"

void LinkHealth::reset() {
    m_last.reset();
    m_firstSend.reset();
    m_lastSend.reset();
    m_sends = 0;
    m_state = State::good;
}

LinkHealth::State LinkHealth::feed(const QDateTime& now, const TunnelStats& stats) {
    // Counters that go back belong to a new tunnel: start over from this sample.
    if (!m_last || stats.rx < m_last->rx || stats.tx < m_last->tx) {
        reset();
        m_last = stats;
        return m_state;
    }
    const bool received = stats.rx > m_last->rx;
    const bool sending = stats.tx - m_last->tx > sendingBytes;
    m_last = stats;
    if (received) {
        m_firstSend.reset();
        m_lastSend.reset();
        m_sends = 0;
        return m_state = State::good;
    }
    if (sending) {
        if (!m_firstSend)
            m_firstSend = now;
        m_lastSend = now;
        ++m_sends;
    }
    if (!m_firstSend)
        return m_state; // idle: no new evidence

    const qint64 waiting = m_firstSend->secsTo(now);
    const bool trying = m_lastSend->secsTo(now) <= stillTryingSeconds;
    const bool rejected =
        stats.handshake > 0 &&
        QDateTime::fromMSecsSinceEpoch(stats.handshake).secsTo(now) > handshakeRejectedAfterSeconds;
    if (trying && ((waiting >= downAfterSeconds && m_sends >= downAfterSends) || rejected))
        return m_state = State::down;
    if (trying && waiting >= unstableAfterSeconds && m_sends >= unstableAfterSends)
        return m_state = State::unstable;
    return m_state;
}
