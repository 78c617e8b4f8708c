// Demo data for a new database: plans in TSh, servers near Tanzanian users, demo accounts.
#include "crypto.h"
#include "database.h"
#include "messages.h"
#include "model.h"

namespace {
using messages::swahiliText;

// Argon2id hashes of the demo passwords, PIN and recovery code listed in README.md, made once
// so that starting a fresh service costs no hashing time.
const char* const kDemoHash = "$argon2id$v=19$m=65536,t=2,p=1$4WQx9N0QkJNPLxXMLepLGA$"
                              "E0ebvDZqdkEFEbSl9xwIZhpuiwAoSKtbYIPZvDcclDM";
// Each string carries its version, cost settings and salt next to the hash, so it is complete as
// it stands. Changing a demo password, PIN or code means making a whole new string; editing part
// of one leaves a hash that matches nothing.
const char* const kFreeHash = "$argon2id$v=19$m=65536,t=2,p=1$t+UcCtNPm2JsmNGcv3xybw$IcZl94D3xm+"
                              "pcktUngA7ZGxmihtHYnmNvrNyRXhTsp0";
const char* const kChildHash = "$argon2id$v=19$m=65536,t=2,p=1$3wbKcFkZZ18A1uHg+M2+KA$jhZhTwk4lw1/"
                               "b/U/ezluh/93pvfwQjjF0Co3hwPFpcg";
const char* const kTwofaHash = "$argon2id$v=19$m=65536,t=2,p=1$2A3NZrWICPIBWbfBYd59aQ$"
                               "CO8xWTrhNAKNpuzHbV7g91700U0HOPAeYizoqmr9aA4";
const char* const kEmptyHash = "$argon2id$v=19$m=65536,t=2,p=1$fYaJcK5uh3BAcjmEAmb/6w$/oHK+AzM/"
                               "srf98HHPegstgNVXV+YaII4cf5om9xk/YQ";
const char* const kLowHash = "$argon2id$v=19$m=65536,t=2,p=1$jRpLxgoXk3GWWufAOxVzwg$"
                             "Wf3mE0yfJ2Jq2g/Z2oRt8/VUhkqvFcneSaC/r7TH6ew";
// Stored as the child account's parental_pin_hash, apart from that account's own password.
const char* const kPinHash = "$argon2id$v=19$m=65536,t=2,p=1$rvGPWLdwqhTramHZMI4d1g$sIeF+"
                             "WauNASHqfvdqd3JI1uZoFwkmmof8b7Yv/lga8Y";
const char* const kRecoveryHash = "$argon2id$v=19$m=65536,t=2,p=1$olyKsKK+daq2CPavsVE1Lw$"
                                  "oBOMLKnSTH4K98+3cNyg55/LAfEisJ6kwmauSeV9btg";

// One row for the servers table, kept as constant data. The text members are plain pointers, so
// whatever they point to has to live as long as kServers; string literals do.
struct SeedServer {
    // Written into the table as its id, not left to the database, because the favourites and the
    // history in seed() name servers by this number. It also decides the subnet, 100 + id.
    int id;
    const char* name;
    const char* city;
    const char* country;
    const char* countrySw;
    const char* code;
    const char* host;
    // These come from the blocks reserved for documentation, so none belongs to a real host.
    const char* exitIp;
    // "free" or "premium". The free servers are 1, 3 and 4, in Tanzania, Kenya and Uganda, and the
    // free plan's feature text in seedBilling() names these countries, so the two have to change
    // together.
    const char* tier;
    const char* status;
    // Independent of status: server 9 is online but not ready, and server 11 is ready but offline,
    // so the demo has one of each.
    bool ready;
    int latency;
    int load;
};

// Values are matched to fields by position, so a field added to SeedServer needs its value at the
// same place in each row.
const SeedServer kServers[] = {
    {1, "Dar es Salaam", "Dar es Salaam", "Tanzania", swahiliText("Tanzania"), "TZ",
     "dar1.vpn.tavovpn.co.tz", "192.0.2.21", "free", "online", true, 12, 38},
    {2, "Dar es Salaam Pro", "Dar es Salaam", "Tanzania", swahiliText("Tanzania"), "TZ",
     "dar2.vpn.tavovpn.co.tz", "192.0.2.22", "premium", "online", true, 14, 22},
    {3, "Nairobi", "Nairobi", "Kenya", swahiliText("Kenya"), "KE", "nbo1.vpn.tavovpn.co.tz",
     "192.0.2.31", "free", "online", true, 32, 45},
    {4, "Kampala", "Kampala", "Uganda", swahiliText("Uganda"), "UG", "kla1.vpn.tavovpn.co.tz",
     "192.0.2.41", "free", "online", true, 41, 27},
    {5, "Johannesburg", "Johannesburg", "South Africa", swahiliText("Afrika Kusini"), "ZA",
     "jnb1.vpn.tavovpn.co.tz", "198.51.100.51", "premium", "online", true, 68, 51},
    {6, "Frankfurt", "Frankfurt", "Germany", swahiliText("Ujerumani"), "DE",
     "fra1.vpn.tavovpn.co.tz", "198.51.100.61", "premium", "online", true, 158, 34},
    {7, "Amsterdam", "Amsterdam", "Netherlands", swahiliText("Uholanzi"), "NL",
     "ams1.vpn.tavovpn.co.tz", "198.51.100.71", "premium", "online", true, 164, 29},
    {8, "London", "London", "United Kingdom", swahiliText("Uingereza"), "GB",
     "lon1.vpn.tavovpn.co.tz", "198.51.100.81", "premium", "online", true, 171, 47},
    {9, "Paris", "Paris", "France", swahiliText("Ufaransa"), "FR", "par1.vpn.tavovpn.co.tz",
     "198.51.100.91", "premium", "online", false, 176, 12},
    {10, "New York", "New York", "United States", swahiliText("Marekani"), "US",
     "nyc1.vpn.tavovpn.co.tz", "203.0.113.10", "premium", "online", true, 248, 31},
    {11, "Singapore", "Singapore", "Singapore", swahiliText("Singapore"), "SG",
     "sin1.vpn.tavovpn.co.tz", "203.0.113.11", "premium", "offline", true, 229, 0},
    {12, "Dubai", "Dubai", "United Arab Emirates", swahiliText("Falme za Kiarabu"), "AE",
     "dxb1.vpn.tavovpn.co.tz", "203.0.113.12", "premium", "online", true, 112, 41},
};
} // namespace

// Fills an empty database. The rows go in by plain INSERT, with nothing that skips those already
// present, so it is not meant to run on a database in use. Order matters: servers come before the
// favourites and history that name them, accounts before their devices, tickets and friends, and
// the tokens last, because they are made from the devices table.
void Database::seed() {
    // One moment for the whole function. Ages and expiry times are offsets from it, in seconds, so
    // they stay consistent with each other however old the calendar date is.
    const qint64 t = model::now();
    const QString day = model::today();
    // Dates in free_days and streaks are day strings in East Africa Time, unlike the second counts
    // used elsewhere here.
    const QString yesterday = model::dayBefore(day);
    const qint64 dayS = 24 * 3600;

    // Numbers are stored as text and converted where they are read, as the rewards overview does
    // with toInt. The 60-day cap fits the friends further down: two rewards of 30 days reach it,
    // and the third payment earned 0.
    const QList<QPair<QString, QString>> meta{
        {"free_daily_mb", "500"},
        {"free_session_minutes", "30"},
        {"free_emergency_minutes", "10"},
        {"free_mb_per_minute", "2"},
        {"streak_target", "7"},
        {"streak_reward_days", "1"},
        {"google_client_id", "204718350919-tavovpnlocal.apps.googleusercontent.com"},
        {"windows_version", "1.1.0"},
        {"windows_url", "https://tavovpn.co.tz/download/windows"},
        {"linux_version", "1.1.0"},
        {"linux_url", "https://tavovpn.co.tz/download/linux"},
        {"download_url", "https://tavovpn.co.tz/download"},
        {"referral_trial_days", "14"},
        {"referral_reward_days", "30"},
        {"referral_reward_cap_days", "60"},
    };
    for (const auto& [k, v] : meta)
        setMeta(k, v);

    // A comma-separated list without spaces. The business plan adds ",team" to it, so it holds
    // whatever Pro holds.
    const QString pro = QStringLiteral("premium_servers,threat_pro,no_daily_limit");
    // In the order of the INSERT below: id, name, Swahili name, cycle, price in TSh, capabilities,
    // is_free, sort. The empty QVariant stores NULL, as the free plan has no billing cycle. The
    // yearly Pro price is ten times the monthly one, 100000 against 10000.
    const QList<QVariantList> plans{
        {"free", "Free", swahiliText("Bure"), QVariant(), 0, "", 1, 0},
        {"pro_weekly", "Pro", swahiliText("Pro"), "weekly", 3000, pro, 0, 1},
        {"pro_monthly", "Pro", swahiliText("Pro"), "monthly", 10000, pro, 0, 2},
        {"pro_yearly", "Pro", swahiliText("Pro"), "yearly", 100000, pro, 0, 3},
        {"business", "Business", swahiliText("Biashara"), "monthly", 15000, pro + ",team", 0, 4},
    };
    for (const QVariantList& p : plans)
        exec(QStringLiteral("INSERT INTO plans (id, name, name_sw, cycle, price_tsh, capabilities, "
                            "is_free, sort) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             p);
    setDemoDeviceLimits();

    seedBilling();
    seedTools();

    for (const SeedServer& s : kServers) {
        // Keys are made anew for each server, so two seeded databases never share them and a
        // client configuration from one does not fit the other.
        const crypto::KeyPair keys = crypto::newKeyPair();
        exec(QStringLiteral(
                 "INSERT INTO servers (id, name, city, country, country_sw, country_code, "
                 "host, port, exit_ip, tier, status, wireguard_ready, latency_ms, "
                 "base_load, private_key, public_key, subnet) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, 51820, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {s.id, s.name, s.city, s.country, s.countrySw, s.code, s.host, s.exitIp, s.tier,
              s.status, s.ready, s.latency, s.load, keys.privateKey, keys.publicKey, 100 + s.id});
    }

    // Adds an account with a confirmed email, created 120 days ago, and returns its row id for the
    // inserts that follow. An expires of 0 is stored as NULL, for a plan without an end.
    // trialOffered is stored inverted as trial_used; the trial plan is filled in either way, so
    // trial_used alone tells these accounts apart in startTrial.
    auto account = [&](const char* email, const char* name, const char* hash, const char* plan,
                       qint64 expires, const char* referral, bool trialOffered) {
        return insert(
            QStringLiteral("INSERT INTO accounts (email, name, password_hash, email_verified, "
                           "plan_id, plan_expires_at, referral_code, trial_plan_id, trial_days, "
                           "trial_used, created_at) VALUES (?, ?, ?, 1, ?, ?, ?, 'pro_monthly', 7, "
                           "?, ?)"),
            {email, name, hash, plan, expires > 0 ? QVariant(expires) : QVariant(), referral,
             !trialOffered, t - 120 * dayS});
    };
    // Adds a device first seen 60 days ago and last seen one day ago, and returns its row id.
    // Where another age is wanted, lastUsed has to follow.
    auto device = [&](qint64 accountId, const char* id, const char* platform, const char* name,
                      const char* os) {
        return insert(QStringLiteral("INSERT INTO devices (account_id, device_id, platform, "
                                     "device_name, os_version, app_version, first_seen, last_seen) "
                                     "VALUES (?, ?, ?, ?, ?, '1.0.2', ?, ?)"),
                      {accountId, id, platform, name, os, t - 60 * dayS, t - dayS});
    };
    // Takes an age in seconds. The order of last_seen decides which devices stay within a plan's
    // limit, the most recent first.
    auto lastUsed = [&](qint64 deviceRow, qint64 ago) {
        exec(QStringLiteral("UPDATE devices SET last_seen = ? WHERE id = ?"), {t - ago, deviceRow});
    };
    // Adds a finished connection. ago is in seconds but minutes is in minutes, and the session
    // must not be longer than its age or it would end in the future: 5 * 3600 with 30 minutes ends
    // four and a half hours ago.
    auto history = [&](qint64 accountId, qint64 deviceRow, int serverId, qint64 ago,
                       qint64 minutes) {
        exec(QStringLiteral(
                 "INSERT INTO connections (account_id, device_row, server_id, started_at, "
                 "ended_at) VALUES (?, ?, ?, ?, ?)"),
             {accountId, deviceRow, serverId, t - ago, t - ago + minutes * 60});
    };

    // Neema: a paying user with favourites, history and a streak to keep up today.
    const qint64 demo = account("demo@tavovpn.co.tz", "Neema Mushi", kDemoHash, "pro_monthly",
                                t + 23 * dayS, "NEEMA7", false);
    const qint64 demoPhone =
        device(demo, "seed-neema-phone", "android", "Samsung Galaxy A14", "Android 13");
    const qint64 demoLaptop =
        device(demo, "seed-neema-laptop", "windows", "NEEMA-LAPTOP", "Windows 11");
    const qint64 demoTv = device(demo, "seed-neema-tv", "tv", "TV ya sebuleni", "Android TV 11");
    // Puts the laptop first at 3 hours, ahead of the phone, which keeps the default of one day,
    // and the TV last at 6 days.
    lastUsed(demoLaptop, 3 * 3600);
    lastUsed(demoTv, 6 * dayS);
    // Ids from kServers: one in Tanzania, one in Kenya and one in Germany.
    for (int server : {1, 3, 6})
        exec(QStringLiteral("INSERT INTO favorites (account_id, server_id) VALUES (?, ?)"),
             {demo, server});
    // Runs out together with the account's plan, 23 days from now. The address starts with the
    // prefix seedBilling() gives for TZ and is not the exit address of a server in kServers.
    exec(QStringLiteral("INSERT INTO dedicated_ips (account_id, country, ip, expires_at) "
                        "VALUES (?, 'TZ', '192.0.2.130', ?)"),
         {demo, t + 23 * dayS});
    history(demo, demoPhone, 3, 3 * dayS, 45);
    history(demo, demoPhone, 6, 2 * dayS, 90);
    history(demo, demoPhone, 1, dayS, 120);
    // The last day is yesterday, so checkin does not turn today's visit away as a repeat.
    exec(QStringLiteral("INSERT INTO streaks (account_id, days, last_day) VALUES (?, 3, ?)"),
         {demo, yesterday});

    // Juma: free plan with part of today's bundle used, trial and Dharura still on offer.
    const qint64 free =
        account("free@tavovpn.co.tz", "Juma Hamisi", kFreeHash, "free", 0, "JUMA42", true);
    const qint64 freePhone =
        device(free, "seed-juma-phone", "android", "Tecno Spark 10", "Android 13");
    history(free, freePhone, 1, 5 * 3600, 30);
    // A second device on a plan that allows one: it is over the limit.
    lastUsed(freePhone, 5 * 3600);
    // At 4 days it comes after the phone at 5 hours, so with a limit of one device the phone is
    // kept and this one is over.
    lastUsed(device(free, "seed-juma-pc", "windows", "JUMA-PC", "Windows 10"), 4 * dayS);
    // With the 500 MB daily bundle this leaves 500 + 100 - 180 = 420 MB. The row counts for the
    // seeding day only; after midnight in East Africa there is no row for the new day.
    exec(QStringLiteral("INSERT INTO free_days (account_id, day, used_mb, bonus_mb) "
                        "VALUES (?, ?, 180, 100)"),
         {free, day});
    exec(QStringLiteral("INSERT INTO streaks (account_id, days, last_day) VALUES (?, 1, ?)"),
         {free, yesterday});

    // Amani: a child's account managed by Neema, with a bedtime and requests in every status.
    const qint64 child = account("child@tavovpn.co.tz", "Amani Mushi", kChildHash, "pro_monthly",
                                 t + 23 * dayS, "AMANI5", false);
    // These columns are not covered by the account helper, so they are set afterwards on the
    // finished row.
    exec(QStringLiteral("UPDATE accounts SET parental_managed = 1, parental_pin_required = 1, "
                        "parental_pin_hash = ?, parent_name = 'Neema Mushi', threat_level = "
                        "'family' WHERE id = ?"),
         {kPinHash, child});
    device(child, "seed-amani-tablet", "android", "Amani's tablet", "Android 12");
    // Minutes of the day: 21:00 is 1260 and 06:00 is 360. The start is greater than the end
    // because the window runs over midnight, so 23:30 (1410) and 05:00 (300) lie inside it and
    // noon (720) outside.
    exec(QStringLiteral(
             "INSERT INTO parental_schedules (account_id, name, start_minute, end_minute) "
             "VALUES (?, 'Bedtime', ?, ?)"),
         {child, 21 * 60, 6 * 60});
    // Fields are package, name, status, minutes, created and until. Only the approved request has
    // an end: asked for 20 minutes ago with 60 minutes granted, it has 40 left, hence t + 40 * 60.
    // The others store 0.
    const QList<QVariantList> requests{
        {"com.google.android.youtube", "YouTube", "pending", 30, t - 10 * 60, 0},
        {"com.whatsapp", "WhatsApp", "approved", 60, t - 20 * 60, t + 40 * 60},
        {"com.zhiliaoapp.musically", "TikTok", "denied", 30, t - 25 * 60, 0},
        {"com.roblox.client", "Roblox", "expired", 45, t - 2 * 3600, 0},
    };
    // Each row is copied, not referenced, because the account id is put in front of it to match
    // the column order and the list itself is const.
    for (QVariantList r : requests) {
        r.prepend(child);
        exec(QStringLiteral("INSERT INTO parental_requests (account_id, package, name, status, "
                            "minutes, created, until) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             r);
    }

    // Baraka: two-step sign-in with an authenticator app and one recovery code.
    const qint64 twofa = account("twofa@tavovpn.co.tz", "Baraka Mwakyusa", kTwofaHash, "pro_yearly",
                                 t + 200 * dayS, "BARAKA9", false);
    // The secret is the same in each seeded database, so an authenticator entry made for one demo
    // works with the next.
    exec(QStringLiteral("UPDATE accounts SET totp_secret = 'JBFHX9CSUMMI2IFV' WHERE id = ?"),
         {twofa});
    exec(QStringLiteral("INSERT INTO recovery_codes (account_id, code_hash) VALUES (?, ?)"),
         {twofa, kRecoveryHash});

    // Rehema: free plan whose bundle for today is used up; Dharura and the trial remain.
    const qint64 empty =
        account("empty@tavovpn.co.tz", "Rehema Said", kEmptyHash, "free", 0, "REHEMA3", true);
    // Uses up the whole free_daily_mb of 500, so nothing remains today. Changing that setting in
    // the list above would change what this account shows.
    exec(QStringLiteral("INSERT INTO free_days (account_id, day, used_mb) VALUES (?, ?, 500)"),
         {empty, day});

    // Zawadi: free plan nearly used up today, Dharura already used, the trial taken long ago.
    const qint64 low =
        account("low@tavovpn.co.tz", "Zawadi Kimaro", kLowHash, "free", 0, "ZAWADI8", false);
    // Leaves 500 - 460 = 40 MB, and emergency_used marks today's extra as taken.
    exec(QStringLiteral("INSERT INTO free_days (account_id, day, used_mb, emergency_used) "
                        "VALUES (?, ?, 460, 1)"),
         {low, day});

    // Support: each account has a settled billing question and an open connection problem,
    // in the language its user writes in.
    struct Said {
        // Whether the support side wrote the message; otherwise the author is the account's owner.
        bool staff;
        // Both languages are kept for each message and the ticket helper stores just one of them.
        // "{name}" in either text is replaced by the owner's first name.
        const char* en;
        const char* sw;
    };
    // Adds one ticket with its conversation. sw picks the language for the subject and for every
    // message alike, so a ticket is never mixed. ago is the age of the first message in seconds,
    // and the later ones follow at 50-minute steps.
    auto ticket = [&](qint64 accountId, bool sw, const char* en, const char* swSubject,
                      const char* category, const char* status, qint64 ago,
                      std::initializer_list<Said> said) {
        const QString name =
            scalar(QStringLiteral("SELECT name FROM accounts WHERE id = ?"), {accountId})
                .toString();
        // updated_at lies one step after the last message: three messages fall at 0, 3000 and 6000
        // seconds, and the ticket is marked updated at 9000. ago has to be larger than that to
        // keep it in the past. The size is cast because it is unsigned while the times are signed.
        const qint64 id = insert(
            QStringLiteral("INSERT INTO tickets (account_id, subject, category, priority, status, "
                           "created_at, updated_at) VALUES (?, ?, ?, 'normal', ?, ?, ?)"),
            {accountId, sw ? swSubject : en, category, status, t - ago,
             t - ago + qint64(said.size()) * 3000});
        qint64 at = t - ago;
        for (const Said& s : said) {
            QString body = QString::fromUtf8(sw ? s.sw : s.en);
            // section() with 0, 0 returns the text before the first space, or the whole name when
            // there is none.
            body.replace(QStringLiteral("{name}"), name.section(QLatin1Char(' '), 0, 0));
            exec(QStringLiteral("INSERT INTO ticket_messages (ticket_id, staff, author, body, "
                                "created_at) VALUES (?, ?, ?, ?, ?)"),
                 {id, s.staff, s.staff ? QStringLiteral("Asha Mwakalinga") : name, body, at});
            at += 3000;
        }
    };
    // Accounts paired with whether their owner writes in Swahili, three each way.
    const QList<QPair<qint64, bool>> writers{{demo, true},   {free, false}, {child, true},
                                             {twofa, false}, {empty, true}, {low, false}};
    // Gives each account the same two tickets, one closed and one open.
    for (const auto& [accountId, sw] : writers) {
        ticket(accountId, sw, "M-Pesa payment not showing",
               swahiliText("Malipo ya M-Pesa hayaonekani"), "billing", "closed", 9 * dayS,
               {{false,
                 "I paid 10,000 TSh with M-Pesa this morning, but the app still shows the free "
                 "plan.",
                 swahiliText("Nimelipa TSh 10,000 kwa M-Pesa asubuhi hii, lakini programu bado "
                             "inaonyesha kifurushi cha bure.")},
                {true,
                 "Hello {name}, thank you for writing. The payment reached us a few minutes late. "
                 "Your Pro plan is active now: sign out and in again if the app still shows Free.",
                 swahiliText("Habari {name}, asante kwa kutuandikia. Malipo yalitufikia dakika "
                             "chache baadaye. Kifurushi chako cha Pro kinafanya kazi sasa: toka "
                             "kisha uingie tena kama programu bado inaonyesha Bure.")},
                {false, "It shows Pro now. Thank you!",
                 swahiliText("Sasa inaonyesha Pro. Asanteni!")}});
        // Ends with a message from the user and stays open, where the ticket above ends with
        // thanks and is closed.
        ticket(accountId, sw, "Connected, but no pages open on mobile data",
               swahiliText("Imeunganishwa, lakini kurasa hazifunguki kwenye data"), "technical",
               "open", dayS,
               {{false,
                 "Since yesterday the VPN connects, but no pages open on Halotel data. On Wi-Fi it "
                 "works.",
                 swahiliText("Tangu jana VPN inaunganishwa, lakini kurasa hazifunguki kwenye data "
                             "ya Halotel. Kwenye Wi-Fi inafanya kazi.")},
                {true,
                 "Hello {name}, thank you. Please open Account → Reset connection and connect to "
                 "Dar es Salaam again. Does it work after that?",
                 swahiliText("Habari {name}, asante. Tafadhali fungua Akaunti → Weka upya "
                             "muunganisho kisha uunganishe na Dar es Salaam tena. Inafanya kazi "
                             "baada ya hapo?")},
                {false, "Pages open now, but it is slow in the evening.",
                 swahiliText("Sasa kurasa zinafunguka, lakini ni polepole jioni.")}});
    }

    // Friends who joined with Neema's and Juma's codes: some paid (a reward, or none once the
    // year's rewards reached their cap), some not yet. They have no password to sign in with.
    struct Friend {
        // The row id of the inviting account, known only once the accounts above are inserted;
        // this is why the table of friends is built here and not next to kServers.
        qint64 inviter;
        const char* email;
        const char* name;
        const char* code;
        // Seconds before t. It has to be larger than paidAgo, since a friend joins before paying.
        qint64 joinedAgo;
        qint64 paidAgo; // 0: not paid
        // Days the inviter received for this friend. With a payment, 0 means the cap was reached,
        // and the rewards overview then reports "capped".
        int rewardDays;
    };
    // Two of the names contain markup characters. They are stored as written, and shortName in the
    // rewards API passes them on unchanged, so they are text and not formatting.
    const Friend friends[] = {
        {demo, "amina@example.co.tz", "Amina Juma", "AMINA2", 90 * dayS, 80 * dayS, 30},
        {demo, "salma@example.co.tz", "Salma Ally", "SALMA4", 40 * dayS, 35 * dayS, 30},
        {demo, "peter@example.co.tz", "Peter Mollel", "PETER6", 20 * dayS, 10 * dayS, 0},
        {demo, "daudi@example.co.tz", "<b>Daudi</b> & Sons", "DAUDI3", 5 * dayS, 0, 0},
        {demo, "grace@example.co.tz", "Grace Kimaro", "GRACE8", dayS, 0, 0},
        {free, "hamisi@example.co.tz", "Hamisi Omari", "HAMISI5", 30 * dayS, 25 * dayS, 30},
        {free, "kelvin@example.co.tz", "<i>Kelvin</i> Shayo", "KELVIN7", 12 * dayS, 0, 0},
        {free, "zuhura@example.co.tz", "Zuhura Mrema", "ZUHURA2", 3 * dayS, 0, 0},
    };
    // For a friend who has not paid, plan_expires_at and referral_paid_at are NULL and not 0,
    // because the overview tells payment by isNull. A paid plan runs 30 days from the payment:
    // paid 35 days ago, it ended 5 days ago; paid 10 days ago, it has 20 left. The trial is 14
    // days, as in referral_trial_days, against 7 for the main accounts.
    for (const Friend& f : friends)
        exec(QStringLiteral("INSERT INTO accounts (email, name, email_verified, plan_id, "
                            "plan_expires_at, referral_code, referred_by, referral_rewarded, "
                            "referral_paid_at, referral_reward_days, trial_plan_id, trial_days, "
                            "created_at) VALUES (?, ?, 1, ?, ?, ?, ?, 1, ?, ?, 'pro_monthly', 14, "
                            "?)"),
             {f.email, f.name, f.paidAgo ? "pro_monthly" : "free",
              f.paidAgo ? QVariant(t - f.paidAgo + 30 * dayS) : QVariant(), f.code, f.inviter,
              f.paidAgo ? QVariant(t - f.paidAgo) : QVariant(), f.rewardDays, t - f.joinedAgo});

    // The demo devices are signed in elsewhere: each holds a token that no client knows (a
    // stored token hash is hex, so "seed-" can never match one).
    exec(QStringLiteral("INSERT INTO tokens (token_hash, account_id, device_row, created_at, "
                        "expires_at) SELECT 'seed-' || id, account_id, id, first_seen, ? "
                        "FROM devices"),
         {t + 365 * dayS});
}

// Fills what the price list and the dedicated addresses need. Offers and features are tied
// together by slug, and one slug can stand for several plans: "pro" has a single offer, though
// seed() stores a weekly, a monthly and a yearly Pro plan.
void Database::seedBilling() {
    // Prices are in TSh, stored as text. A year costs ten months, 60000 against 6000, the same
    // ratio as for the Pro plan.
    const QList<QPair<QString, QString>> meta{
        {"dedicated_ip_price_monthly", "6000"},
        {"dedicated_ip_price_yearly", "60000"},
        // A mobile-money payment completes this many seconds after it was sent.
        {"mobile_money_settle_seconds", "5"},
    };
    for (const auto& [k, v] : meta)
        setMeta(k, v);

    // Slug, description in both languages, popular, monthly price in US dollars and sort. The free
    // offer has NULL for a price, not 0. Only Pro is marked popular.
    const QList<QVariantList> offers{
        {"free", "Okoa bando: a daily free bundle",
         swahiliText("Okoa bando: bando la bure kila siku"), 0, QVariant(), 0},
        {"pro", "Everything, with no daily limit",
         swahiliText("Kila kitu, bila kikomo cha kila siku"), 1, 3.9, 1},
        {"business", "For teams: one bill for everyone",
         swahiliText("Kwa timu: bili moja kwa wote"), 0, 5.9, 2},
    };
    for (const QVariantList& o : offers)
        exec(QStringLiteral("INSERT INTO plan_offers (slug, description, description_sw, popular, "
                            "price_monthly_usd, sort) VALUES (?, ?, ?, ?, ?, ?)"),
             o);
    // Slug, position within its offer, included, then the text in both languages. An included of 0
    // lists something the plan lacks, as the third and fourth lines of the free offer do. The
    // texts repeat facts kept elsewhere, such as the 500 MB of free_daily_mb, and do not follow
    // when those change.
    const QList<QVariantList> features{
        {"free", 1, 1, "500 MB a day", swahiliText("MB 500 kila siku")},
        {"free", 2, 1, "Servers in Tanzania, Kenya and Uganda",
         swahiliText("Seva za Tanzania, Kenya na Uganda")},
        {"free", 3, 0, "Premium servers", swahiliText("Seva za Premium")},
        {"free", 4, 0, "Ad and tracker blocking", swahiliText("Kuzuia matangazo na wafuatiliaji")},
        {"pro", 1, 1, "No daily limit", swahiliText("Hakuna kikomo cha kila siku")},
        {"pro", 2, 1, "All servers in 10 countries", swahiliText("Seva zote katika nchi 10")},
        {"pro", 3, 1, "Ad and tracker blocking", swahiliText("Kuzuia matangazo na wafuatiliaji")},
        {"pro", 4, 1, "Family protection", swahiliText("Ulinzi wa familia")},
        {"business", 1, 1, "Everything in Pro", swahiliText("Kila kitu cha Pro")},
        {"business", 2, 1, "Team accounts and one invoice",
         swahiliText("Akaunti za timu na ankara moja")},
        {"business", 3, 1, "Priority support", swahiliText("Msaada wa kipaumbele")},
    };
    for (const QVariantList& f : features)
        exec(QStringLiteral("INSERT INTO plan_features (slug, sort, included, text, text_sw) "
                            "VALUES (?, ?, ?, ?, ?)"),
             f);
    // The prefix ends in a dot, so a last number completes the address. Countries share prefixes
    // (Tanzania and Kenya have the same one), so an address alone does not tell its country, and a
    // last number used for one is taken for the other.
    const QList<QVariantList> countries{
        {"TZ", "Tanzania", swahiliText("Tanzania"), "192.0.2.", 1},
        {"KE", "Kenya", swahiliText("Kenya"), "192.0.2.", 2},
        {"ZA", "South Africa", swahiliText("Afrika Kusini"), "198.51.100.", 3},
        {"DE", "Germany", swahiliText("Ujerumani"), "198.51.100.", 4},
        {"GB", "United Kingdom", swahiliText("Uingereza"), "198.51.100.", 5},
        {"US", "United States", swahiliText("Marekani"), "203.0.113.", 6},
    };
    for (const QVariantList& c : countries)
        exec(QStringLiteral("INSERT INTO dedicated_ip_countries (code, name, name_sw, ip_prefix, "
                            "sort) VALUES (?, ?, ?, ?, ?)"),
             c);
}

// The link check's lists and the scam reports of people outside the demo accounts.
void Database::seedTools() {
    const qint64 t = model::now();
    // Short names that are ordinary words elsewhere match as whole words only.
    const QList<QVariantList> brands{
        {"crdb", "CRDB Bank", swahiliText("CRDB Bank"), "crdbbank.co.tz", 0},
        {"nmb", "NMB Bank", swahiliText("NMB Bank"), "nmbbank.co.tz", 1},
        {"nbc", "NBC Bank", swahiliText("NBC Bank"), "nbc.co.tz", 1},
        {"mpesa", "M-Pesa", swahiliText("M-Pesa"), "vodacom.co.tz vodacom.com", 0},
        {"vodacom", "Vodacom", swahiliText("Vodacom"), "vodacom.co.tz vodacom.com", 0},
        {"tigopesa", "Tigo Pesa", swahiliText("Tigo Pesa"), "tigo.co.tz yas.co.tz", 0},
        {"mixx", "Mixx by Yas", swahiliText("Mixx by Yas"), "yas.co.tz", 1},
        {"airtelmoney", "Airtel Money", swahiliText("Airtel Money"), "airtel.co.tz airtel.africa",
         0},
        {"halopesa", "HaloPesa", swahiliText("HaloPesa"), "halotel.co.tz", 0},
        {"tanesco", "TANESCO", swahiliText("TANESCO"), "tanesco.co.tz", 0},
        {"tra", "the Tanzania Revenue Authority (TRA)",
         swahiliText("Mamlaka ya Mapato Tanzania (TRA)"), "tra.go.tz", 1},
        {"nida", "NIDA", swahiliText("NIDA"), "nida.go.tz", 1},
    };
    // domains holds one or more names separated by spaces, and the same domain may stand under
    // several brands, as Vodacom's does. A whole_word of 1 matters for a name like "tra", which
    // also sits inside "travel" and "transfer".
    for (const QVariantList& b : brands)
        exec(QStringLiteral("INSERT INTO link_brands (name, label, label_sw, domains, whole_word) "
                            "VALUES (?, ?, ?, ?, ?)"),
             b);
    const QList<QVariantList> reported{
        {"mpesa-zawadi.top", 11},    {"zawadi-yako-leo.top", 14}, {"mkopo-haraka-tz.online", 6},
        {"bundle-bure-tz.click", 9}, {"ajira-mpya-2026.site", 3},
    };
    // Here a domain has one row with a ready count, whereas scam_reports below has a row for each
    // single report.
    for (const QVariantList& r : reported)
        exec(QStringLiteral("INSERT INTO reported_domains (domain, reports) VALUES (?, ?)"), r);
    // Numbers in the 0700 range, which the demo keeps for tests.
    const QList<QVariantList> reports{
        {"+255700111222", "wrong_transfer", 2}, {"+255700111222", "wrong_transfer", 20},
        {"+255700111222", "impersonation", 30}, {"+255700111222", "wrong_transfer", 50},
        {"+255700333444", "prize", 5},          {"+255700555666", "loan", 8},
        {"+255700555666", "loan", 70},
    };
    // The third value is the report's age in hours, turned into a time in seconds: 2 becomes t -
    // 7200 and 70 becomes t - 252000. The first number has four rows, three for wrong_transfer and
    // one for impersonation, so its categories have to be counted to find the main one.
    for (const QVariantList& r : reports)
        exec(QStringLiteral("INSERT INTO scam_reports (number, category, created_at) "
                            "VALUES (?, ?, ?)"),
             {r[0], r[1], t - r[2].toLongLong() * 3600});
}
