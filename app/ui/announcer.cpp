#include "announcer.h"

#include <QAccessible>

void Announcer::announce(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    m_text = text;
    ++m_count;
    emit textChanged(); // the bound accessible name changes: readers hear the new name
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
