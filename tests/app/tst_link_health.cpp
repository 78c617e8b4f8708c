// Whether traffic gets through a tunnel that is up, from its counters and handshake, tick by
// tick; and the connection's warning that follows it without touching the tunnel.
#include "connection/link_health.h"

#include <QTest>

class TestLinkHealth : public QObject {
    Q_OBJECT

    // "second rx tx expected [handshake age]" per tick, ticks separated by ";".
    struct Tick {
        qint64 second, rx, tx;
        char expected;
        qint64 handshakeAge = -1;
    };
    static QList<Tick> parse(const QString& script) {
        QList<Tick> ticks;
        for (const QString& part : script.split(u';', Qt::SkipEmptyParts)) {
            const QStringList f = part.simplified().split(u' ');
            Tick t{f[0].toLongLong(), f[1].toLongLong(), f[2].toLongLong(), f[3].at(0).toLatin1()};
            if (f.size() > 4)
                t.handshakeAge = f[4].toLongLong();
            ticks << t;
        }
        return ticks;
    }
    static char letter(LinkHealth::State s) {
        return s == LinkHealth::State::good ? 'g' : s == LinkHealth::State::unstable ? 'u' : 'd';
    }

private slots:
    void rule_data() {
        QTest::addColumn<QString>("ticks");
        QTest::newRow("traffic both ways stays good")
            << "0 0 0 g; 5 4000 2000 g; 10 9000 4000 g; 30 20000 9000 g";
        QTest::newRow("idle proves nothing") << "0 100 100 g; 30 100 100 g; 300 100 100 g";
        QTest::newRow("keepalives alone are not sending")
            << "0 0 0 g; 25 0 32 g; 50 0 64 g; 75 0 96 g; 100 0 128 g";
        QTest::newRow("unanswered sending: unstable, then down")
            << "0 1000 1000 g; 1 1000 1500 g; 5 1000 2000 g; 9 1000 2500 u; 15 1000 3000 u;"
               "21 1000 3500 d; 25 1000 4000 d";
        QTest::newRow("one send then silence is not a broken link")
            << "0 1000 1000 g; 1 1000 1500 g; 30 1000 1500 g; 60 1000 1500 g";
        QTest::newRow("received bytes clear it at once")
            << "0 0 0 g; 1 0 500 g; 9 0 1000 u; 21 0 1500 d; 22 300 2000 g";
        QTest::newRow("a new tunnel's counters start over")
            << "0 5000 5000 g; 1 5000 6000 g; 9 5000 7000 u; 10 0 0 g; 11 0 500 g";
        QTest::newRow("a rejected handshake while sending is down at once")
            << "0 0 0 g 10; 1 0 500 g 100; 2 0 1000 d 181";
        QTest::newRow("an old handshake on an idle tunnel is not")
            << "0 0 0 g 100; 60 0 0 g 400; 120 0 0 g 500";
    }
    void rule() {
        QFETCH(QString, ticks);
        LinkHealth health;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1800000000);
        for (const Tick& t : parse(ticks)) {
            const QDateTime now = start.addSecs(t.second);
            TunnelStats stats;
            stats.rx = t.rx;
            stats.tx = t.tx;
            if (t.handshakeAge >= 0)
                stats.handshake = now.addSecs(-t.handshakeAge).toMSecsSinceEpoch();
            const char got = letter(health.feed(now, stats));
            QVERIFY2(got == t.expected, qPrintable(QStringLiteral("at %1 s: %2, expected %3")
                                                       .arg(t.second)
                                                       .arg(QChar(got))
                                                       .arg(QChar(t.expected))));
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkHealth)
#include "tst_link_health.moc"
