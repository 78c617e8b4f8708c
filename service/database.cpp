/*
 * Opens the service's SQLite file, creates or upgrades its tables, and runs the SQL of the rest of
 * the program through a few small helpers. Every statement goes through exec(), which turns an SQL
 * error into a DatabaseError; open() catches these and reports them as text, while the other
 * helpers let them pass to the caller, except rollback(). The state shared by the methods is a
 * named Qt connection, looked up again for each statement, so open() has to come before any query
 * and close() after the last one. Upgrades run one version at a time, each in its own transaction.
 */
#include "database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <QUuid>

namespace {
// The version that open() accepts once the upgrades have run, and the one createSchema() records.
// The step from version 3 writes this constant rather than a literal, so raising it also changes
// what that step records.
const int kSchemaVersion = 4;

// Added in version 3 (fresh files have them in the tables themselves): each plan's device
// limit, and when an invited friend first paid and what it brought the inviter.
const char* const kVersion3Columns[][3] = {
    {"plans", "device_limit", "INTEGER NOT NULL DEFAULT 0"},
    {"accounts", "referral_paid_at", "INTEGER"},
    {"accounts", "referral_reward_days", "INTEGER NOT NULL DEFAULT 0"},
};

// Added in version 2; a version-1 file gets it on opening.
const char* const kSpeedTests = R"(CREATE TABLE speed_tests (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        device_row INTEGER REFERENCES devices(id), via_vpn INTEGER NOT NULL,
        download_mbps REAL NOT NULL, upload_mbps REAL NOT NULL, ping_ms INTEGER NOT NULL,
        jitter_ms INTEGER NOT NULL, created_at INTEGER NOT NULL))";

// Added in version 3: what is on sale beside the plans rows, payments and what they bought.
const char* const kBilling[] = {
    R"(CREATE TABLE plan_offers (
        slug TEXT PRIMARY KEY, description TEXT NOT NULL DEFAULT '',
        description_sw TEXT NOT NULL DEFAULT '', popular INTEGER NOT NULL DEFAULT 0,
        price_monthly_usd REAL, sort INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE plan_features (
        slug TEXT NOT NULL, sort INTEGER NOT NULL, included INTEGER NOT NULL,
        text TEXT NOT NULL, text_sw TEXT NOT NULL, PRIMARY KEY (slug, sort)))",
    R"(CREATE TABLE dedicated_ip_countries (
        code TEXT PRIMARY KEY, name TEXT NOT NULL, name_sw TEXT NOT NULL,
        ip_prefix TEXT NOT NULL, sort INTEGER NOT NULL))",
    R"(CREATE TABLE payments (
        id INTEGER PRIMARY KEY, reference TEXT NOT NULL UNIQUE,
        account_id INTEGER NOT NULL REFERENCES accounts(id), request_id TEXT,
        kind TEXT NOT NULL, plan_id TEXT REFERENCES plans(id), country TEXT,
        cycle TEXT NOT NULL, method TEXT NOT NULL, amount_tsh INTEGER NOT NULL,
        phone TEXT, bank_name TEXT, payer_name TEXT, bank_reference TEXT, paid_on TEXT, note TEXT,
        status TEXT NOT NULL, created_at INTEGER NOT NULL, settles_at INTEGER, settled_at INTEGER,
        UNIQUE (account_id, request_id)))",
    R"(CREATE TABLE dedicated_ips (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        country TEXT NOT NULL REFERENCES dedicated_ip_countries(code), ip TEXT NOT NULL UNIQUE,
        expires_at INTEGER NOT NULL))",
    // The inviter's reward for an invited friend's first completed payment: one row a friend.
    R"(CREATE TABLE invite_payment_rewards (
        invitee_id INTEGER PRIMARY KEY REFERENCES accounts(id),
        inviter_id INTEGER NOT NULL REFERENCES accounts(id),
        payment_id INTEGER NOT NULL REFERENCES payments(id), status TEXT NOT NULL,
        days INTEGER NOT NULL, created_at INTEGER NOT NULL))",
};

// Added in version 4: what the link check and the scam-number check answer from. A seeded
// report has no account; an account reports a number once.
const char* const kTools[] = {
    R"(CREATE TABLE link_brands (
        name TEXT PRIMARY KEY, label TEXT NOT NULL, label_sw TEXT NOT NULL,
        domains TEXT NOT NULL, whole_word INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE reported_domains (domain TEXT PRIMARY KEY, reports INTEGER NOT NULL))",
    R"(CREATE TABLE scam_reports (
        id INTEGER PRIMARY KEY, number TEXT NOT NULL, account_id INTEGER REFERENCES accounts(id),
        category TEXT NOT NULL, created_at INTEGER NOT NULL, UNIQUE (number, account_id)))",
};

// The support desk's tables, made when a database lacks them.
const char* const kSupportTables[] = {
    R"(CREATE TABLE IF NOT EXISTS tickets (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        subject TEXT NOT NULL, category TEXT NOT NULL, priority TEXT NOT NULL,
        status TEXT NOT NULL, request_id TEXT, created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL, UNIQUE (account_id, request_id)))",
    R"(CREATE TABLE IF NOT EXISTS ticket_messages (
        id INTEGER PRIMARY KEY, ticket_id INTEGER NOT NULL REFERENCES tickets(id),
        staff INTEGER NOT NULL, author TEXT NOT NULL, body TEXT NOT NULL,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS chats (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        status TEXT NOT NULL, created_at INTEGER NOT NULL, closed_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS chat_messages (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        chat_id INTEGER NOT NULL REFERENCES chats(id), sender TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '', body TEXT NOT NULL, request_id TEXT,
        created_at INTEGER NOT NULL, UNIQUE (account_id, request_id)))",
    R"(CREATE TABLE IF NOT EXISTS staff_replies (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        ticket_id INTEGER REFERENCES tickets(id), chat_id INTEGER REFERENCES chats(id),
        lang TEXT NOT NULL, due_at INTEGER NOT NULL))",
};

// Wrong passwords and codes per account and source, made when a database lacks it.
const char* const kGuessCounts = R"(CREATE TABLE IF NOT EXISTS guess_counts (
        key TEXT PRIMARY KEY, failures INTEGER NOT NULL, locked_until INTEGER NOT NULL,
        last_failure INTEGER NOT NULL))";

// Tables of a fresh file, which starts at the current version and skips the upgrade steps. A
// column that an upgrade adds must therefore stand here as well, as device_limit and the two
// referral columns do. The keys carry rules that the code can lean on: one email code per account,
// one row per account and device_id, and no two peers with the same host on one server.
const char* const kSchema[] = {
    R"(CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL))",
    R"(CREATE TABLE plans (
        id TEXT PRIMARY KEY, name TEXT NOT NULL, name_sw TEXT NOT NULL, cycle TEXT,
        price_tsh INTEGER NOT NULL DEFAULT 0, capabilities TEXT NOT NULL DEFAULT '',
        is_free INTEGER NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0,
        device_limit INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE accounts (
        id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, name TEXT NOT NULL,
        password_hash TEXT, email_verified INTEGER NOT NULL DEFAULT 0,
        plan_id TEXT NOT NULL REFERENCES plans(id), plan_expires_at INTEGER,
        plan_is_trial INTEGER NOT NULL DEFAULT 0,
        totp_secret TEXT, totp_last_step INTEGER NOT NULL DEFAULT 0,
        referral_code TEXT NOT NULL UNIQUE, referred_by INTEGER REFERENCES accounts(id),
        referral_rewarded INTEGER NOT NULL DEFAULT 0,
        referral_paid_at INTEGER, referral_reward_days INTEGER NOT NULL DEFAULT 0,
        trial_plan_id TEXT REFERENCES plans(id), trial_days INTEGER NOT NULL DEFAULT 7,
        trial_used INTEGER NOT NULL DEFAULT 0,
        threat_level TEXT NOT NULL DEFAULT 'malware',
        parental_managed INTEGER NOT NULL DEFAULT 0, parental_pin_required INTEGER NOT NULL DEFAULT 0,
        parental_pin_hash TEXT, parent_name TEXT,
        pin_failures INTEGER NOT NULL DEFAULT 0, pin_locked_until INTEGER NOT NULL DEFAULT 0,
        pin_lockouts INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE recovery_codes (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        code_hash TEXT NOT NULL, used_at INTEGER))",
    R"(CREATE TABLE devices (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        device_id TEXT NOT NULL, platform TEXT NOT NULL DEFAULT '', device_name TEXT NOT NULL DEFAULT '',
        os_version TEXT NOT NULL DEFAULT '', app_version TEXT NOT NULL DEFAULT '',
        first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, UNIQUE (account_id, device_id)))",
    R"(CREATE TABLE tokens (
        token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        device_row INTEGER NOT NULL REFERENCES devices(id),
        created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE email_codes (
        account_id INTEGER PRIMARY KEY REFERENCES accounts(id), code_hash TEXT NOT NULL,
        expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE mail_log (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, purpose TEXT NOT NULL,
        sent_at INTEGER NOT NULL))",
    R"(CREATE TABLE servers (
        id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL, country TEXT NOT NULL,
        country_sw TEXT NOT NULL, country_code TEXT NOT NULL, host TEXT NOT NULL,
        port INTEGER NOT NULL, exit_ip TEXT NOT NULL, tier TEXT NOT NULL, status TEXT NOT NULL,
        wireguard_ready INTEGER NOT NULL, latency_ms INTEGER NOT NULL, base_load INTEGER NOT NULL,
        private_key TEXT NOT NULL, public_key TEXT NOT NULL, subnet INTEGER NOT NULL UNIQUE))",
    R"(CREATE TABLE favorites (
        account_id INTEGER NOT NULL REFERENCES accounts(id), server_id INTEGER NOT NULL REFERENCES servers(id),
        PRIMARY KEY (account_id, server_id)))",
    R"(CREATE TABLE connections (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        device_row INTEGER REFERENCES devices(id), server_id INTEGER NOT NULL REFERENCES servers(id),
        started_at INTEGER NOT NULL, ends_at INTEGER, ended_at INTEGER,
        emergency INTEGER NOT NULL DEFAULT 0, free INTEGER NOT NULL DEFAULT 0,
        settled_mb REAL NOT NULL DEFAULT 0))",
    R"(CREATE TABLE free_days (
        account_id INTEGER NOT NULL REFERENCES accounts(id), day TEXT NOT NULL,
        used_mb REAL NOT NULL DEFAULT 0, bonus_mb REAL NOT NULL DEFAULT 0,
        emergency_used INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account_id, day)))",
    R"(CREATE TABLE streaks (
        account_id INTEGER PRIMARY KEY REFERENCES accounts(id), days INTEGER NOT NULL DEFAULT 0,
        last_day TEXT, total_rewards INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE parental_schedules (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        name TEXT NOT NULL, start_minute INTEGER NOT NULL, end_minute INTEGER NOT NULL))",
    R"(CREATE TABLE parental_requests (
        id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
        package TEXT NOT NULL, name TEXT NOT NULL, status TEXT NOT NULL, minutes INTEGER NOT NULL,
        created INTEGER NOT NULL, until INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE peers (
        account_id INTEGER NOT NULL REFERENCES accounts(id), device_row INTEGER NOT NULL REFERENCES devices(id),
        server_id INTEGER NOT NULL REFERENCES servers(id), public_key TEXT NOT NULL,
        host INTEGER NOT NULL, tunnel_mode TEXT NOT NULL, threat_level TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (account_id, device_row, server_id), UNIQUE (server_id, host)))",
    kSpeedTests,
};
} // namespace

// Qt keeps connections in a process-wide list by name. A random name keeps two Database objects
// from replacing each other's connection.
Database::Database() : connectionName_(QUuid::createUuid().toString()) {}

Database::~Database() {
    close();
}

// Returns false with the reason in *error, so error must point to a string. A failure leaves the
// connection registered until close() or the destructor removes it. An upgrade step that throws
// never reaches its commit, so SQLite discards its changes when the connection closes.
bool Database::open(const QString& path, QString* error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    try {
        // SQLite enforces REFERENCES only where this is switched on, separately for each
        // connection, and ignores the switch inside a transaction. It therefore has to come before
        // the first begin().
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Milliseconds: a statement that meets another connection's lock waits up to three seconds
        // before it fails.
        exec(QStringLiteral("PRAGMA busy_timeout = 3000"));
        // Read once, before any upgrade. The checks below see the tables the file had on opening,
        // not those added by an earlier step.
        const QStringList tables = db.tables();
        // A new or empty file. Tables, seed rows and version number are committed together; a
        // half-made file would no longer be empty next time and could not take this path again.
        // createSchema() has already made the support and guess tables, so returning here misses
        // nothing.
        if (tables.isEmpty()) {
            begin();
            createSchema();
            seed();
            commit();
            return true;
        }
        // The meta table is checked first because reading a missing table throws. Each step reads
        // the version afresh, so a version 1 file passes through 2 and 3 to 4 in a single open().
        if (tables.contains(QStringLiteral("meta")) &&
            meta(QStringLiteral("schema_version")).toInt() == 1) {
            // SQLite can roll back CREATE TABLE, so the new table and the new version number
            // arrive together or not at all. Were the version written separately, a crash in
            // between would make the next open() create speed_tests again and fail.
            begin();
            exec(QString::fromUtf8(kSpeedTests));
            setMeta(QStringLiteral("schema_version"), QStringLiteral("2"));
            commit();
        }
        if (tables.contains(QStringLiteral("meta")) &&
            meta(QStringLiteral("schema_version")).toInt() == 2) {
            begin();
            // The payments table stands for the whole billing group: if it is there, neither the
            // other tables of kBilling nor their seed rows are added.
            if (!tables.contains(QStringLiteral("payments"))) {
                for (const char* stmt : kBilling)
                    exec(QString::fromUtf8(stmt));
                seedBilling();
            }
            // Outside the check above, since a file can have the billing tables and still lack the
            // new columns; the function tests for each column itself.
            upgradeToVersion3();
            // A literal, not kSchemaVersion: the file has reached only version 3 here, and the
            // next block looks for exactly that number.
            setMeta(QStringLiteral("schema_version"), QStringLiteral("3"));
            commit();
        }
        if (tables.contains(QStringLiteral("meta")) &&
            meta(QStringLiteral("schema_version")).toInt() == 3) {
            begin();
            // Here scam_reports stands for all the tables of kTools in the same way.
            if (!tables.contains(QStringLiteral("scam_reports"))) {
                for (const char* stmt : kTools)
                    exec(QString::fromUtf8(stmt));
                seedTools();
            }
            setMeta(QStringLiteral("schema_version"), QString::number(kSchemaVersion));
            commit();
        }
        // Catches what no step brought up to date: a file without meta, an unreadable version
        // (toInt() gives 0) or a newer one. A version 5 file matches none of the steps and is
        // refused here, before the statements below could add tables to it.
        if (!tables.contains(QStringLiteral("meta")) ||
            meta(QStringLiteral("schema_version")).toInt() != kSchemaVersion) {
            *error = QStringLiteral("%1 is not a database of this service (or of another version)")
                         .arg(QFileInfo(path).absoluteFilePath());
            return false;
        }
        // These tables are not tied to a version number, so each open() of an existing file makes
        // sure of them. IF NOT EXISTS leaves a table that is there as it is, so a column added to
        // these texts would not reach existing files.
        for (const char* stmt : kSupportTables)
            exec(QString::fromUtf8(stmt));
        exec(QString::fromUtf8(kGuessCounts));
        return true;
    } catch (const DatabaseError& e) {
        // Covers a file that is not SQLite at all: the first statement fails.
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Can be called twice, or without open(), as the name is looked up first. Passing false keeps Qt
// from reopening the connection just to close it. The temporary handle is gone by the next
// statement, as removeDatabase() needs; queries returned by exec() should be gone by then too.
void Database::close() {
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

// Binds fill the ? placeholders in order. The returned query has run but stands before its first
// row, so a reader must call next() first. Qt's SQLite driver refuses several statements in one
// text, which is why the schema arrays hold one statement per entry.
QSqlQuery Database::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    // SQLite already looks up tables and columns here, so a misspelt name is reported as
    // "prepare", while a broken constraint shows up as "exec". Both messages quote the SQL with
    // its placeholders, not the bound values.
    if (!q.prepare(sql))
        throw DatabaseError(("prepare: " + q.lastError().text() + " in " + sql).toStdString());
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw DatabaseError(("exec: " + q.lastError().text() + " in " + sql).toStdString());
    return q;
}

// Gives the first row only; further rows are ignored, so the SQL has to order or narrow them. The
// record holds its own values and outlives the query.
std::optional<QSqlRecord> Database::row(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    if (!q.next())
        return std::nullopt;
    return q.record();
}

// No row gives an invalid QVariant. meta() and upgradeToVersion3() rely on that to tell "not
// found" from a value.
QVariant Database::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// The id is the connection's last inserted rowid. It fits only a statement that really adds a row:
// an insert skipped on a conflict would give the id of an earlier one.
qint64 Database::insert(const QString& sql, const QVariantList& binds) {
    return exec(sql, binds).lastInsertId().toLongLong();
}

// Deletes an account's rows that match `which`, except the `keep` highest by `order`; equal values
// are settled by the higher id. With keep = 2 and ids 1 to 4 equal in order, 4 and 3 stay. A keep
// of 0 deletes all the matching rows, and a negative one deletes none, since SQLite reads it as no
// limit.
void Database::keepNewest(const char* table, qint64 accountId, int keep, const char* which,
                          const char* order) {
    // Names and conditions cannot be bound, so these three are put into the SQL as they are and
    // must be fixed texts from the code. The brackets around %2 keep an OR in it from reaching
    // other accounts' rows. The account is bound twice, once for each SELECT or DELETE condition.
    exec(QStringLiteral("DELETE FROM %1 WHERE account_id = ? AND (%2) AND id NOT IN (SELECT id "
                        "FROM %1 WHERE account_id = ? AND (%2) ORDER BY %3 DESC, id DESC "
                        "LIMIT ?)")
             .arg(QLatin1String(table), QLatin1String(which), QLatin1String(order)),
         {accountId, accountId, keep});
}

// IMMEDIATE takes the write lock at once, so a wait for another writer happens here and not
// halfway through the work. SQLite does not nest these: a second begin() before commit() or
// rollback() throws.
void Database::begin() {
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}
void Database::commit() {
    exec(QStringLiteral("COMMIT"));
}
// Fit for error handling: SQLite ends the transaction by itself after some errors, and a ROLLBACK
// then fails. Swallowing that failure keeps the first error from being replaced by this one.
void Database::rollback() {
    try {
        exec(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError&) {
        // nothing was open
    }
}

// The fallback stands in for a missing key only. A stored empty text is returned as it is, and a
// missing meta table throws.
QString Database::meta(const QString& key, const QString& fallback) {
    const QVariant v = scalar(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key});
    return v.isValid() ? v.toString() : fallback;
}

// The key is the table's primary key, so a repeated call replaces the value instead of adding a
// second row.
void Database::setMeta(const QString& key, const QString& value) {
    exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
         {key, value});
}

// Expects a file without these tables, since most of the statements fail on an existing one, and a
// transaction opened by the caller. The meta table comes from kSchema, so the version can be
// written only after that loop.
void Database::createSchema() {
    for (const char* stmt : kSchema)
        exec(QString::fromUtf8(stmt));
    for (const char* stmt : kBilling)
        exec(QString::fromUtf8(stmt));
    for (const char* stmt : kSupportTables)
        exec(QString::fromUtf8(stmt));
    for (const char* stmt : kTools)
        exec(QString::fromUtf8(stmt));
    exec(QString::fromUtf8(kGuessCounts));
    setMeta(QStringLiteral("schema_version"), QString::number(kSchemaVersion));
}

// Version 3: the plans' device limits (the demo plans get theirs) and the invitation rewards.
void Database::upgradeToVersion3() {
    // The types matter for tables that already hold rows: SQLite adds a NOT NULL column only with
    // a default, which the old rows then take. referral_paid_at has neither and reads as NULL in
    // them.
    for (const auto& [table, column, type] : kVersion3Columns) {
        const bool present =
            scalar(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"),
                   {QString::fromLatin1(table), QString::fromLatin1(column)})
                .isValid();
        // SQLite has no "add column if not exists", and adding one twice is an error, hence the
        // lookup above.
        if (!present)
            exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                     .arg(QLatin1String(table), QLatin1String(column), QLatin1String(type)));
    }
    // Runs even if no column was missing, so the plans named there have their limits overwritten
    // by this upgrade.
    setDemoDeviceLimits();
}

// Free plans get 1 device and the two named plans 5; other plans keep what they have, which is 0
// in a column just added. A plan that is not in the table is no error, as the UPDATE then changes
// nothing. It needs the device_limit column, so it comes after the loop in upgradeToVersion3().
void Database::setDemoDeviceLimits() {
    exec(QStringLiteral("UPDATE plans SET device_limit = 1 WHERE is_free = 1"));
    exec(QStringLiteral(
        "UPDATE plans SET device_limit = 5 WHERE id IN ('pro_weekly', 'pro_monthly')"));
}
