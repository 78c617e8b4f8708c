#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The SQLite store. Queries throw DatabaseError; the HTTP layer turns that into a 500 answer.
class Database {
public:
    Database();
    ~Database();

    // Opens (creating when needed) the file; a new or empty file gets the schema and the demo
    // data. False with a message when the file is not a usable database of this service.
    bool open(const QString& path, QString* error);
    void close();

    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    std::optional<QSqlRecord> row(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    qint64 insert(const QString& sql, const QVariantList& binds = {});
    // Deletes an account's rows of `table` that match `which`, beyond the newest `keep` of
    // them by `order` (then by id). Table, condition and order are the caller's constants.
    void keepNewest(const char* table, qint64 accountId, int keep, const char* which = "1",
                    const char* order = "id");

    void begin();
    void commit();
    void rollback();

    QString meta(const QString& key, const QString& fallback = {});
    void setMeta(const QString& key, const QString& value);

private:
    void createSchema();
    void seed();
    void seedBilling(); // the offers, methods and banks (seed.cpp)
    void seedTools();   // the link check's lists and reported scam numbers (seed.cpp)
    void upgradeToVersion3();
    void setDemoDeviceLimits();

    QString connectionName_;
};
