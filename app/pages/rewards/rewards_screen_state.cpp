#include "rewards_screen_state.h"

#include "api/json.h"
#include "ui/formatters.h"
#include "ui/links.h"

#include <QJsonArray>
#include <QVariantMap>

void RewardsScreenState::setApp(AppState* app) {
    if (m_app == app)
        return;
    QObject::disconnect(m_languageListener);
    m_app = app;
    if (app)
        m_languageListener = QObject::connect(app->preferences(), &Preferences::languageChanged,
                                              this, &RewardsScreenState::rebuild);
    emit appChanged();
    rebuild();
    if (app)
        loadFromView();
}

QString RewardsScreenState::code() const {
    return m_answer ? json::text(m_answer->value(QLatin1String("code"))) : QString();
}

QString RewardsScreenState::shareText() const {
    return m_answer ? json::text(m_answer->value(QLatin1String("share_text"))) : QString();
}

int RewardsScreenState::count(const char* key) const {
    if (!m_answer)
        return 0;
    return int(json::integer(m_answer->value(QLatin1String(key))).value_or(0));
}

QUrl RewardsScreenState::whatsAppLink(const QString& text) {
    // Built encoded and read strictly, so nothing is encoded a second time or decoded back.
    return QUrl::fromEncoded("https://wa.me/?text=" + QUrl::toPercentEncoding(text),
                             QUrl::StrictMode);
}

QString RewardsScreenState::headlineText(const QJsonObject& answer, const Translate& t) {
    auto days = [&answer](QLatin1String key) {
        const auto n = json::integer(answer.value(key));
        return n ? QString::number(*n) : QString();
    };
    return fillPlaceholders(
        t(QStringLiteral("Friends get {0} days free. When they pay, you get {1} days free.")),
        QStringList{days(QLatin1String("friend_trial_days")), days(QLatin1String("reward_days"))});
}

QVariantMap RewardsScreenState::friendRow(const QJsonObject& friendObject, const Translate& t) {
    const QString name = json::text(friendObject.value(QLatin1String("name")));
    const QString status = json::text(friendObject.value(QLatin1String("status")));
    QString line;
    if (status == QLatin1String("rewarded"))
        line =
            countText(json::integer(friendObject.value(QLatin1String("reward_days"))).value_or(0),
                      t(QStringLiteral("Paid: +{0} day for you")),
                      t(QStringLiteral("Paid: +{0} days for you")));
    else if (status == QLatin1String("capped"))
        line = t(QStringLiteral("Paid (yearly reward limit reached)"));
    else
        line = t(QStringLiteral("Joined, not paid yet"));
    // The first character, kept whole when it is a pair of UTF-16 units (an emoji).
    QString initial = QStringLiteral("?");
    if (!name.isEmpty())
        initial = name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
    QVariantMap row;
    row.insert(QStringLiteral("initial"), initial);
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("line"), line);
    return row;
}

void RewardsScreenState::rebuild() {
    m_friends.clear();
    m_headline.clear();
    if (m_answer) {
        const Translate translate = [this](const QString& text) { return t(text); };
        for (const QJsonValue& f : m_answer->value(QLatin1String("friends")).toArray())
            if (f.isObject())
                m_friends << friendRow(f.toObject(), translate);
        m_headline = headlineText(*m_answer, translate);
    }
    emit changed();
}

QCoro::Task<> RewardsScreenState::load() {
    QPointer<RewardsScreenState> self(this);
    QPointer<AppState> app = m_app;
    if (!app)
        co_return;
    const int load = ++m_loads;
    m_error.clear();
    emit changed();
    const QJsonObject body = json::action(QStringLiteral("overview"));
    std::optional<QJsonObject> answer;
    QString error;
    try {
        answer = co_await app->call(QStringLiteral("rewards"), body);
    } catch (const ApiException& e) {
        error = e.message;
    }
    if (!self || load != self->m_loads)
        co_return;
    if (answer)
        m_answer = std::move(answer);
    else
        m_error = error;
    rebuild();
}

void RewardsScreenState::copy(const QString& text) {
    Links::toClipboard(text);
    emit toast(t(QStringLiteral("Copied")), false);
}

void RewardsScreenState::copyCode() {
    if (!code().isEmpty())
        copy(code());
}

void RewardsScreenState::shareOnWhatsApp() {
    emit openUrl(whatsAppLink(shareText()).toString(QUrl::FullyEncoded));
}

// Qt offers no share sheet on the desktop. The whole invitation (text, code and link) goes
// onto the clipboard instead, ready to paste into any app, and the toast says it was copied.
// A mailto: link would pick one channel for the user, and many computers here have no mail
// program set up to open it.
void RewardsScreenState::shareAnotherWay() {
    if (!shareText().isEmpty())
        copy(shareText());
}
