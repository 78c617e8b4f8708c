#pragma once
// Says a status change out loud through the screen reader. Qt 6.4 has no announcement call
// and its Linux bridge drops alert events, but a reader speaks a notification object as it is
// shown: the item stays hidden, and each text is announced by naming it and showing it
// again. Hidden between texts, so a reader does not find a standing alert in the window.
// `announced` hands the text on to a platform voice of the host (UI Automation on Windows).
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Announcer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int count READ count NOTIFY textChanged)

public:
    explicit Announcer(QQuickItem* parent = nullptr);
    QString text() const { return m_text; }
    int count() const { return m_count; }
    Q_INVOKABLE void announce(const QString& text);

signals:
    void textChanged();
    void announced(const QString& text);

private:
    QString m_text;
    int m_count = 0;
    QTimer m_hide;
};
