#pragma once
// Says a status change out loud through the screen reader: the item's accessible name
// becomes the text and an alert is raised, as a live region would (Qt 6.4 has no
// announcement call of its own).
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class Announcer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int count READ count NOTIFY textChanged)

public:
    explicit Announcer(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
    QString text() const { return m_text; }
    int count() const { return m_count; }
    Q_INVOKABLE void announce(const QString& text);

signals:
    void textChanged();

private:
    QString m_text;
    int m_count = 0;
};
