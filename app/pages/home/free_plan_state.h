#pragma once

#include "core/log.h"
#include "free_choice_row.h"
#include "root/app_state.h"
#include "ui/page_call.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

using Translate = std::function<QString(const QString&)>;

// Megabytes for the free plan: below a gigabyte a whole number with the unit placed as the
// language places it ("500 MB"; Swahili "MB 500"), "1.5 GB" from there (one decimal).
QString formatMegabytes(double mb, const Translate& t);

// The rules of the free bundle card, apart from any screen so tests can table them.
namespace bundle {
// The used share of today's bundle, 0..1; full when there is no bundle at all.
double fill(const FreeBundle& free);
// Red once nothing remains, yellow past four fifths, green otherwise.
QColor tint(const FreeBundle& free);
// "180 MB / 600 MB" (Swahili "MB 180 / MB 600").
QString amounts(const FreeBundle& free, const Translate& t);
// Without a length from the service, Dharura lasts the usual ten minutes.
inline constexpr double defaultEmergencyMinutes = 10;
// Minutes written as the service sent them ("7.5", "30"); "one" for exactly one.
QString minutes(double value);
QString minutesText(double value, const QString& one, const QString& many);
// Bonus (when there is one), the session length and Dharura (while it is available).
QString infoLine(const FreeBundle& free, const Translate& t);
// The check-in streak; empty when there is none to show.
QString streakLine(const CheckinStreak& streak, const Translate& t);
} // namespace bundle

// What the free bundle card shows, following the account and the language.
class FreeBundleCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString amounts READ amounts NOTIFY changed)
    Q_PROPERTY(double fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QString info READ info NOTIFY changed)
    Q_PROPERTY(QString streak READ streak NOTIFY changed)

public:
    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);

    bool shown() const;
    QString amounts() const;
    double fill() const;
    QColor tint() const;
    QString info() const;
    QString streak() const;

signals:
    void appChanged();
    void changed();

private:
    FreeBundle free() const;
    Translate translate() const;

    PageApp m_app;
    QList<QMetaObject::Connection> m_listeners;
};

// The free plan choices: what the sheet offers for the reason it was opened with, and the
// chosen option, run once the sheet has closed. The content is taken when the sheet opens
// and does not follow later changes.
class FreeChoicesState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY contentChanged)
    Q_PROPERTY(Connection::FreeChoices reason READ reason WRITE setReason NOTIFY contentChanged)
    // The screen that opened the sheet: the option runs against it once the sheet is gone.
    Q_PROPERTY(QObject* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString line READ line NOTIFY contentChanged)
    // One `FreeChoiceRow` an option, in order.
    Q_PROPERTY(QVariantList options READ optionList NOTIFY contentChanged)

public:
    enum class Option { ConnectAgain, Emergency, Trial, WeekOfPro, Invite };
    Q_ENUM(Option)

    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    Connection::FreeChoices reason() const { return m_reason; }
    void setReason(Connection::FreeChoices reason);
    QObject* context() const { return m_context; }
    void setContext(QObject* context);

    QString title() const { return m_title; }
    QString line() const { return m_line; }
    QList<Option> options() const { return m_options; }
    QString optionTitle(Option option) const;
    // The rows the sheet draws.
    QList<FreeChoiceRow> rows() const;

    // Runs one option now.
    QCoro::Task<> run(Option option);
    // The view remembers the tapped option, closes the sheet, and then runs it.
    Q_INVOKABLE void choose(FreeChoicesState::Option option) { m_chosen = option; }
    Q_INVOKABLE void runChosen();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void contentChanged();
    void contextChanged();
    void toast(const QString& text, bool error);
    void pageRequested(const QString& page, const QVariantMap& properties);

private:
    void take();
    QString t(const QString& text) const;
    QVariantList optionList() const;
    bool contextShown() const;

    PageApp m_app;
    QPointer<QObject> m_context;
    Connection::FreeChoices m_reason = Connection::FreeChoices::Bundle;
    std::optional<Option> m_chosen;
    QString m_title;
    QString m_line;
    QList<Option> m_options;
    FreeBundle m_free;
    TrialOffer m_trial;
};
