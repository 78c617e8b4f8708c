#pragma once

#include "answers/support.h"
#include "core/log.h"
#include "root/app_state.h"
#include "support_rows.h"
#include "ui/page_call.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The new ticket page: a topic, a subject and a description, sent once.
class NewTicketState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    // The topics in order, a list of `TopicRow` (as SupportScreenState gives them); anything
    // else, or an empty list, for the defaults.
    Q_PROPERTY(QVariant categories READ categories WRITE setCategories NOTIFY optionsChanged)
    // The topics offered, in order: one `TopicRow` each, its label translated.
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    // The index of the topic shown (and sent).
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY optionsChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY inputChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY inputChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    QVariant categories() const { return m_categories; }
    void setCategories(const QVariant& categories);
    QList<TopicRow> topics() const;
    QVariantList options() const;
    int shownIndex() const;
    // The key of the topic shown: the chosen one when offered, else the first.
    QString shownCategory() const;
    QString subject() const { return m_subject; }
    void setSubject(const QString& text);
    QString description() const { return m_description; }
    void setDescription(const QString& text);
    bool sending() const { return m_sending; }

    // An empty choice counts as "general".
    Q_INVOKABLE void choose(const QString& key);

    QCoro::Task<> send();
    Q_INVOKABLE void sendFromView() { startDetached(send(), lcApp, "new ticket"); }

signals:
    void appChanged();
    void optionsChanged();
    void inputChanged();
    void sendingChanged();
    void toast(const QString& text, bool error);
    // The ticket was made: the page closes with the result true.
    void created();

private:
    // The topics as given (or the defaults), untranslated.
    QList<TopicRow> given() const;
    void setSending(bool on);

    PageApp m_app;
    QVariant m_categories;
    QString m_chosen = QStringLiteral("technical");
    QString m_subject;
    QString m_description;
    // Sent with the request so the service makes one ticket however often the same
    // request arrives; a new one once the form changes.
    QString m_requestId;
    bool m_sending = false;
};
