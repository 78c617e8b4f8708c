#include "rewards_screen_state.h"

#include "api/json.h"
#include "ui/formatters.h"
#include "ui/links.h"

void RewardsScreenState::setApp(AppState* app) {
    if (!m_app.set(app, this, [this] { rebuild(); }))
        return;
    emit appChanged();
    rebuild();
    if (app)
        loadFromView();
}

QVariantList RewardsScreenState::friendList() const {
    QVariantList list;
    list.reserve(m_friends.size());
    for (const FriendRow& row : m_friends)
        list.append(QVariant::fromValue(row));
    return list;
}

QUrl RewardsScreenState::whatsAppLink(const QString& text) {
    // Built encoded and read strictly, so nothing is encoded a second time or decoded back.
    return QUrl::fromEncoded("https://wa.me/?text=" + QUrl::toPercentEncoding(text),
                             QUrl::StrictMode);
}

QString RewardsScreenState::headlineText(const RewardsOverview& answer, const Translate& t) {
    auto days = [](const std::optional<qint64>& n) { return n ? QString::number(*n) : QString(); };
    return fillPlaceholders(
        t(QStringLiteral("Friends get {0} days free. When they pay, you get {1} days free.")),
        QStringList{days(answer.friendTrialDays), days(answer.rewardDays)});
}

FriendRow RewardsScreenState::friendRow(const InvitedFriend& invited, const Translate& t) {
    const QString& name = invited.name;
    QString line;
    switch (invited.status) {
    case InvitedFriend::Status::Rewarded:
        line = countText(invited.rewardDays, t(QStringLiteral("Paid: +{0} day for you")),
                         t(QStringLiteral("Paid: +{0} days for you")));
        break;
    case InvitedFriend::Status::Capped:
        line = t(QStringLiteral("Paid (yearly reward limit reached)"));
        break;
    case InvitedFriend::Status::Joined:
        line = t(QStringLiteral("Joined, not paid yet"));
        break;
    }
    // The first character, kept whole when it is a pair of UTF-16 units (an emoji).
    QString initial = QStringLiteral("?");
    if (!name.isEmpty())
        initial = name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
    return FriendRow{initial, name, line};
}

void RewardsScreenState::rebuild() {
    m_friends.clear();
    m_headline.clear();
    if (m_answer) {
        const Translate translate = [this](const QString& text) { return t(text); };
        for (const InvitedFriend& invited : m_answer->friends)
            m_friends << friendRow(invited, translate);
        m_headline = headlineText(*m_answer, translate);
    }
    emit changed();
}

QCoro::Task<> RewardsScreenState::load() {
    if (!m_app)
        co_return;
    m_error.clear();
    emit changed();
    const QJsonObject body = json::action(QStringLiteral("overview"));
    const auto result = co_await m_loads.run(this, m_app->call(QStringLiteral("rewards"), body));
    if (!result)
        co_return;
    if (result->ok())
        m_answer = RewardsOverview::read(*result->value);
    else
        m_error = result->message();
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
