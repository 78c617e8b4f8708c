// The client's readers of service answers on any bytes: the first byte picks the reader, the
// rest is the answer's body. Every reader must come back (or throw its ApiException) without a
// crash or a sanitizer report, and read values within their documented ranges.
#include "account/account_types.h"
#include "api/api.h"
#include "api/json.h"
#include "core/safe_store.h"
#include "core/version.h"
#include "pages/plans/billing.h"
#include "servers/catalogue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_service_answers: %s\n", what);
        std::abort();
    }
}

QJsonObject objectOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// The envelope every call reads first.
void readEnvelope(const QByteArray& body) {
    try {
        const ApiAnswer answer = TavoVpnApi::readAnswer(body, 200, true);
        require(answer.object.value(QLatin1String("ok")) == QJsonValue(true),
                "an answer without \"ok\": true was taken");
    } catch (const ApiException& e) {
        require(!e.message.isEmpty(), "a refusal without a message");
    }
}

// The account answer, as Account::refresh reads it.
void readAccount(const QByteArray& body) {
    const QJsonObject a = objectOf(body);
    const AccountUser user = AccountUser::from(a.value(QLatin1String("user")).toObject());
    const AccountPlan plan = AccountPlan::from(a.value(QLatin1String("plan")).toObject());
    (void)plan.displayName();
    (void)plan.canBlockAds();
    (void)TrialOffer::from(json::object(a, QLatin1String("trial")));
    const FreeBundle free = FreeBundle::from(json::object(a, QLatin1String("free")));
    (void)free.sessionMinutesValue();
    (void)CheckinStreak::from(json::object(a, QLatin1String("streak")));
    const ParentalState parental =
        ParentalState::from(a.value(QLatin1String("parental")).toObject());
    (void)parental;
    (void)user;
    const QJsonObject update{{QStringLiteral("app_update"), a.value(QLatin1String("app_update"))}};
    const auto notice = updateNotice(update, QStringLiteral("1.0.2"),
                                     QStringLiteral("C:/Program Files/TavoVPN/TavoVPN.exe"));
    (void)UpdateNotice::from(notice);
    for (const QString& key : a.keys()) {
        (void)json::integer(a.value(key));
        (void)json::number(a.value(key));
        (void)json::text(a.value(key));
    }
}

// The server catalogue of the account answer, and every question asked of it.
void readServers(const QByteArray& body) {
    static SafeStore store(nullptr);
    static TavoVpnApi api(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    ServerCatalogue catalogue(store, api);
    const QJsonObject a = objectOf(body);
    catalogue.replace(a.value(QLatin1String("servers")).toArray(),
                      a.value(QLatin1String("recent_server_ids")).toArray());
    for (const Server& s : catalogue.servers()) {
        require(Server::wellFormed(s.data), "a malformed server was kept");
        (void)s.name(), (void)s.country(), (void)s.flag(), (void)s.tier(), (void)s.favorite();
        (void)s.endpointText(), (void)s.load(), (void)s.latency(), (void)s.usable();
        (void)catalogue.unavailableText(s);
        (void)catalogue.server(s.id());
    }
    if (const auto fastest = catalogue.fastest())
        require(fastest->usable(), "the fastest server is not usable");
    (void)catalogue.target();
    (void)catalogue.matching(QStringLiteral("a"));
    (void)catalogue.property("servers");
}

// The plans answer, as the plans page and the payment sheet read it.
void readPlans(const QByteArray& body) {
    const PlansAnswer answer = PlansAnswer::read(objectOf(body), body);
    const billing::Translate t = [](const QString& s) { return s; };
    for (const char* cycle : {"weekly", "monthly", "yearly"}) {
        const QString c = QString::fromLatin1(cycle);
        for (const Plan& plan : answer.plans) {
            require(std::isfinite(billing::amountDue(plan.prices, c)),
                    "an amount that is not finite");
            (void)billing::planCard(plan, c, QStringLiteral("pro"), t);
            (void)billing::planAction(plan, true);
        }
        (void)billing::effectiveCycle(c, answer.plans);
        const DedicatedIpRow card = billing::dedicatedIpCard(answer.dedicatedIp, c, t);
        require(std::isfinite(card.prices.monthly) && std::isfinite(card.prices.yearly),
                "a dedicated IP price that is not finite");
    }
    (void)billing::segments(answer.plans, t);
}

// Maps whose order matters, read from the answer's text: the support topics, the dedicated IP
// countries, and any path the input names (its first line, keys separated by '/').
void readOrdered(const QByteArray& body) {
    const qsizetype newline = body.indexOf('\n');
    const QStringList path = newline < 0 ? QStringList{QStringLiteral("categories")}
                                         : QString::fromUtf8(body.left(newline)).split(u'/');
    const QByteArray text = newline < 0 ? body : body.mid(newline + 1);
    const json::OrderedObject ordered = json::orderedObject(text, path);
    // Qt's parser is more lenient (it takes a number such as .5): only where both read the
    // text must they agree.
    const bool parses = QJsonDocument::fromJson(text).isObject();
    require(ordered.valid || !ordered.error.isEmpty(), "refused text without a reason");
    require(ordered.valid || (!ordered.found && ordered.members.isEmpty()),
            "members read from text that is not valid");
    QStringList keys;
    for (const auto& [key, value] : ordered.members) {
        require(!keys.contains(key), "a key listed twice");
        keys << key;
        (void)json::text(value);
    }
    // The members agree with what Qt reads at the same path.
    if (parses && ordered.found) {
        QJsonObject at = QJsonDocument::fromJson(text).object();
        for (const QString& key : path)
            at = at.value(key).toObject();
        require(keys.size() == at.size(), "another set of members than Qt reads");
        for (const auto& [key, value] : ordered.members)
            require(at.value(key) == value, "another value than Qt reads");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_service_answers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        readEnvelope(body);
        break;
    case 1:
        readAccount(body);
        break;
    case 2:
        readServers(body);
        break;
    case 3:
        readPlans(body);
        break;
    default:
        readOrdered(body);
        break;
    }
    return 0;
}
