#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

class Context;

// The speed test's transfers are timed by the client, so they travel as plain bodies outside
// the JSON envelope; only saving a result is an ordinary endpoint.
struct RawAnswer {
    int status;
    QByteArray contentType;
    QByteArray body;
    qint64 zeros = 0; // instead of `body`: this many zero bytes, streamed as the socket drains
};

// The mode exists but wants the other method; carries the method it takes.
struct RawRefusal {
    QByteArray allow;
};

// Limit for an upload body; the JSON endpoints keep their own, smaller limit.
constexpr qsizetype kMaxSpeedTestUpload = 8 * 1024 * 1024;

// GET mode=ping | mode=download&bytes=N | mode=history, POST mode=upload. Needs a session.
RawAnswer speedTestTransfer(Context& ctx, const QString& mode, bool isPost, const QUrlQuery& query,
                            const QByteArray& body);
