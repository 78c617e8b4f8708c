#include "announcer.h"

#include <chrono>

using namespace std::chrono_literals;

Announcer::Announcer(QQuickItem* parent) : QQuickItem(parent) {
    setVisible(false);
    m_hide.setSingleShot(true);
    m_hide.setInterval(8s); // long enough for a reader to fetch the name after the event
    connect(&m_hide, &QTimer::timeout, this, [this] { setVisible(false); });
}

void Announcer::announce(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    // Hidden first, so that the same text said again is shown again.
    setVisible(false);
    m_text = text;
    ++m_count;
    emit textChanged(); // the bound accessible name takes the text before the item shows
    setVisible(true);   // the bridge reports "showing": a reader speaks the notification
    m_hide.start();
    emit announced(text);
}
