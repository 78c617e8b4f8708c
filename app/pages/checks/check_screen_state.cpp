/*
 * Looks up a link or a phone number at the service and turns the answer into what the card shows.
 * check() and report() build the request bodies and both go through send(), which keeps the latest
 * answer in m_answer and, for a check, the input it was about in m_answeredInput. The getters for
 * the card read through shown(), which gives the answer only while the field still holds that
 * input. answerChanged therefore has to be emitted whenever the answer, the kind, the language or
 * that match changes.
 */
#include "check_screen_state.h"

#include "api/json.h"
#include "ui/formatters.h"
#include "ui/typing.h"

namespace {

// Shorter numbers cannot be a whole Tanzanian number in any form.
constexpr int numberMinLength = 9;

} // namespace

void CheckScreenState::setApp(AppState* app) {
    // The headline is translated here, so a new language redraws it.
    if (!m_app.set(app, this, [this] { emit answerChanged(); }))
        return;
    emit appChanged();
    emit answerChanged();
}

void CheckScreenState::setKind(Kind kind) {
    if (m_kind == kind)
        return;
    // The kind picks which field of the answer verdict() reads and which words headline() uses, so
    // the card is redrawn too.
    m_kind = kind;
    emit kindChanged();
    emit answerChanged();
}

void CheckScreenState::setInput(const QString& input) {
    // Pasted lines stay apart as words: the whole text is what gets checked.
    const QString clean = oneLine(input);
    if (m_input == clean)
        return;
    // An edit alone can hide the card or bring it back without a request: after a check of "abc",
    // typing "abcd" hides it and going back to "abc" shows it again. An edit that leaves this
    // unchanged, such as a trailing space, emits only inputChanged.
    const bool wasShown = answered();
    m_input = clean;
    emit inputChanged();
    if (answered() != wasShown)
        emit answerChanged();
}

bool CheckScreenState::sendable(Kind kind, const QString& input) {
    const QString trimmed = input.trimmed();
    // The length counts all characters, not just digits: eight are refused and nine pass. A link
    // only has to be non-empty.
    return kind == Kind::Link ? !trimmed.isEmpty() : trimmed.size() >= numberMinLength;
}

CheckScreenState::Tone CheckScreenState::toneOf(Kind kind, const QString& verdict) {
    if (verdict == QLatin1String("danger"))
        return Tone::Danger;
    const QLatin1String amber =
        kind == Kind::Link ? QLatin1String("caution") : QLatin1String("warning");
    // Anything else gives Clear, including an empty verdict and the other kind's amber word:
    // "warning" is Caution for a number but Clear for a link. Clear alone does not prove that
    // there is an answer, which is why headline() asks shown() first.
    return verdict == amber ? Tone::Caution : Tone::Clear;
}

const CheckAnswer* CheckScreenState::shown() const {
    // Both sides are trimmed, since check() stores the input as it was sent. The pointer leads
    // into m_answer, so do not hold it across a co_await or a change of the answer.
    if (!m_answer || m_input.trimmed() != m_answeredInput)
        return nullptr;
    return &*m_answer;
}

QString CheckScreenState::verdict() const {
    const CheckAnswer* answer = shown();
    if (!answer)
        return {};
    return m_kind == Kind::Link ? answer->verdict : answer->risk;
}

CheckScreenState::Tone CheckScreenState::tone() const {
    return toneOf(m_kind, verdict());
}

bool CheckScreenState::safe() const {
    return verdict() == QLatin1String("safe");
}

QString CheckScreenState::headline() const {
    if (!shown())
        return {};
    const bool link = m_kind == Kind::Link;
    switch (tone()) {
    case Tone::Danger:
        return link ? t(QStringLiteral("Dangerous: do not open it."))
                    : t(QStringLiteral("Danger: reported as a scam. Do not send money."));
    case Tone::Caution:
        return link ? t(QStringLiteral("Be careful with this link."))
                    : t(QStringLiteral("Be careful: this number has reports."));
    case Tone::Clear:
        break;
    }
    return link ? t(QStringLiteral("No warning signs found."))
                : t(QStringLiteral("No scam reports for this number."));
}

QString CheckScreenState::host() const {
    const CheckAnswer* answer = shown();
    return answer ? answer->host : QString();
}

QStringList CheckScreenState::reasons() const {
    const CheckAnswer* answer = shown();
    return answer ? answer->reasons : QStringList();
}

QString CheckScreenState::number() const {
    const CheckAnswer* answer = shown();
    return answer ? answer->number : QString();
}

QString CheckScreenState::reportsLine() const {
    const CheckAnswer* answer = shown();
    if (!answer)
        return {};
    const qint64 reports = answer->reports;
    // No line at all for zero reports, even when the answer names a category. Three reports with
    // the category "loan" give "3 reports · loan".
    if (reports <= 0)
        return {};
    QString line =
        countText(reports, t(QStringLiteral("{0} report")), t(QStringLiteral("{0} reports")));
    const QString& category = answer->category;
    if (!category.isEmpty())
        line += QStringLiteral(" · ") + category;
    return line;
}

bool CheckScreenState::reportOffered() const {
    // number() is empty without a current answer, so an edited field withdraws the offer as well.
    return m_kind == Kind::Number && !number().isEmpty();
}

QList<ReportCategoryRow> CheckScreenState::categories() const {
    // The first string goes to the service as it is and must not be translated; the second is only
    // for the user.
    return {
        {QStringLiteral("wrong_transfer"), t(QStringLiteral("Money \"sent by mistake\""))},
        {QStringLiteral("prize"), t(QStringLiteral("Fake prize or promotion"))},
        {QStringLiteral("impersonation"),
         t(QStringLiteral("Pretends to be a bank, agent or official"))},
        {QStringLiteral("loan"), t(QStringLiteral("Fake loan"))},
        {QStringLiteral("job"), t(QStringLiteral("Fake job offer"))},
        {QStringLiteral("other"), t(QStringLiteral("Other fraud"))},
    };
}

QVariantList CheckScreenState::reportCategories() const {
    QVariantList out;
    for (const ReportCategoryRow& row : categories())
        out << QVariant::fromValue(row);
    return out;
}

QCoro::Task<> CheckScreenState::check() {
    if (!m_app || !sendable(m_kind, m_input))
        co_return;
    const bool link = m_kind == Kind::Link;
    const QString endpoint = link ? QStringLiteral("link-check") : QStringLiteral("scam-lookup");
    // This same trimmed text is sent and later compared with the field, so the two cannot drift
    // apart.
    const QString checked = m_input.trimmed();
    QJsonObject body;
    body.insert(link ? QStringLiteral("url") : QStringLiteral("number"), checked);
    co_await send(endpoint, body, checked, false);
}

QCoro::Task<> CheckScreenState::report() {
    QPointer<CheckScreenState> self(this);
    if (!m_app || !reportOffered())
        co_return;
    // Taken before the question is put, to be compared with the card once the user has chosen. The
    // local name hides the method shown() in this coroutine.
    const QString shown = number();
    // Ask first, then tell the view: an answer given at once is kept.
    auto asked = m_category.ask();
    emit reportCategoryRequested();
    const std::optional<QVariant> category = co_await asked;
    if (!self || !self->m_app || !category || category->toString().isEmpty())
        co_return;
    // The card may have gone while the user chose: only the number still shown is reported.
    if (!self->reportOffered() || self->number() != shown)
        co_return;
    QJsonObject body = json::action(QStringLiteral("report"));
    body.insert(QStringLiteral("number"), shown);
    body.insert(QStringLiteral("category"), category->toString());
    // The null string tells send() that this is a report: m_answeredInput stays as it is, so the
    // answer with the new count still matches the field.
    co_await self->send(QStringLiteral("scam-lookup"), body, QString(), true);
}

// The arguments are taken by value because the coroutine needs them after it suspends, when a
// caller's references could be gone.
QCoro::Task<> CheckScreenState::send(QString endpoint, QJsonObject body, QString checked,
                                     bool announce) {
    QPointer<CheckScreenState> self(this);
    if (!m_app)
        co_return;
    // Only the steps from 0 to 1 and from 1 to 0 change checking(): two overlapping requests count
    // 1, 2, 1, 0 and signal twice.
    if (++m_inFlight == 1)
        emit checkingChanged();
    const auto result = co_await m_requests.run(this, m_app->call(endpoint, body));
    if (!self)
        co_return;
    // None when a newer request was sent meanwhile: this answer (or failure) is about
    // another input.
    if (result) {
        if (result->ok()) {
            CheckAnswer answer = CheckAnswer::read(*result->value);
            // Copied first, because the answer is moved into m_answer on the next line.
            const QString message = answer.message;
            m_answer = std::move(answer);
            if (!checked.isNull())
                m_answeredInput = checked;
            emit answerChanged();
            if (announce && !message.isEmpty())
                emit toast(message, false);
        } else {
            // A refused check leaves no verdict standing, not even an earlier one for the
            // same input; a network failure keeps a verdict that is still about the field.
            // The service answered: not a network failure.
            const bool refused = result->error->status != 0;
            // A failed report has a null checked and so leaves the card standing.
            if (refused && !checked.isNull() && m_answer) {
                m_answer.reset();
                m_answeredInput.clear();
                emit answerChanged();
            }
            emit toast(result->message(), true);
        }
    }
    // Also reached by overtaken requests; skipping it for them would leave the page busy for good.
    if (--m_inFlight == 0)
        emit checkingChanged();
}
