#pragma once

#include "answers/tools.h"
#include "core/log.h"
#include "report_category_row.h"
#include "root/app_state.h"
#include "ui/page_call.h"
#include "ui/prompt.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The two lookups of the protection tools, a link and a phone number: the input is sent to
// the service and its verdict kept until a newer one arrives. Only the latest request's
// answer is shown, so a slow answer to an earlier input never replaces the current one. A
// verdict belongs to the input it was asked for: it shows only while the field holds that
// input, and the service refusing a newer check drops it.
class CheckScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // Some request is on its way.
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // A verdict for the input as it stands is on hand.
    Q_PROPERTY(bool answered READ answered NOTIFY answerChanged)
    Q_PROPERTY(Tone tone READ tone NOTIFY answerChanged)
    // The verdict is exactly "safe": a check mark rather than a warning sign.
    Q_PROPERTY(bool safe READ safe NOTIFY answerChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY answerChanged)
    // Link: the host as the service read it and the reasons for the verdict.
    Q_PROPERTY(QString host READ host NOTIFY answerChanged)
    Q_PROPERTY(QStringList reasons READ reasons NOTIFY answerChanged)
    // Number: as the service wrote it, and "3 reports · category" (empty without reports).
    Q_PROPERTY(QString number READ number NOTIFY answerChanged)
    Q_PROPERTY(QString reportsLine READ reportsLine NOTIFY answerChanged)
    // A number is shown: the user may report it.
    Q_PROPERTY(bool reportOffered READ reportOffered NOTIFY answerChanged)
    // The kinds of fraud a report names, in order: one `ReportCategoryRow` each.
    Q_PROPERTY(QVariantList reportCategories READ reportCategories NOTIFY answerChanged)

public:
    enum class Kind { Link, Number };
    Q_ENUM(Kind)
    // Red, amber, green.
    enum class Tone { Danger, Caution, Clear };
    Q_ENUM(Tone)

    using QObject::QObject;

    AppState* app() const { return m_app.get(); }
    void setApp(AppState* app);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString input() const { return m_input; }
    void setInput(const QString& input);

    bool checking() const { return m_inFlight > 0; }
    bool answered() const { return shown() != nullptr; }
    Tone tone() const;
    bool safe() const;
    QString headline() const;
    QString host() const;
    QStringList reasons() const;
    QString number() const;
    QString reportsLine() const;
    bool reportOffered() const;
    QList<ReportCategoryRow> categories() const;
    QVariantList reportCategories() const;

    // Whether `input`, trimmed, is worth sending for `kind`.
    static bool sendable(Kind kind, const QString& input);
    // Each page has its own amber word: "caution" for a link, "warning" for a number.
    static Tone toneOf(Kind kind, const QString& verdict);

    QCoro::Task<> check();
    // Asks for the kind of fraud, then reports the number shown; its new count replaces the card.
    QCoro::Task<> report();
    Q_INVOKABLE void checkFromView() { startDetached(check(), lcApp, "check"); }
    Q_INVOKABLE void reportFromView() { startDetached(report(), lcApp, "report a number"); }
    // The answer to `reportCategoryRequested`: a category's value, or nothing when dismissed.
    Q_INVOKABLE void answerCategory(const QString& value) { m_category.answer(QVariant(value)); }
    Q_INVOKABLE void cancelCategory() { m_category.answer(std::nullopt); }

signals:
    void appChanged();
    void kindChanged();
    void inputChanged();
    void checkingChanged();
    void answerChanged();
    void toast(const QString& text, bool error);
    void reportCategoryRequested();

private:
    // The answer, while it is about the input in the field.
    const CheckAnswer* shown() const;
    QString verdict() const;
    // Sends `body` as the latest request; its answer, unless a newer request follows, is
    // shown. `checked` is the input a check asks about (null for a report, which keeps the
    // card's input); the service refusing a check drops the card.
    QCoro::Task<> send(QString endpoint, QJsonObject body, QString checked, bool announce);
    QString t(const QString& text) const { return m_app.t(text); }

    PageApp m_app;
    Kind m_kind = Kind::Link;
    QString m_input;
    std::optional<CheckAnswer> m_answer;
    QString m_answeredInput; // trimmed, as sent
    LatestCall m_requests;   // checks and reports: the latest one's answer counts
    // Requests not yet answered, the overtaken ones too: the page stays busy until all are in.
    int m_inFlight = 0;
    Prompt m_category;
};
