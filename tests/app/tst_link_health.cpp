// Whether traffic gets through a tunnel that is up, from its counters, its handshake and probes
// through it, tick by tick.
#include "connection/link_health.h"

#include <QTest>

class TestLinkHealth : public QObject {
    Q_OBJECT

    // One tick: "second rx tx expected" and then, in any order,
    //   hN  the latest handshake was at second N (unknown without it),
    //   +/- the running probe was answered / lost just before this sample,
    //   ?   a probe is wanted after this sample (and is started); none is wanted otherwise.
    // Ticks are separated by ";"; "expected" is g(ood), u(nstable) or d(own).
    struct Tick {
        qint64 second = 0, rx = 0, tx = 0;
        char expected = 'g';
        std::optional<qint64> handshake;
        std::optional<bool> probeAnswered;
        bool probeWanted = false;
    };
    static QList<Tick> parse(const QString& script) {
        QList<Tick> ticks;
        for (const QString& part : script.split(u';', Qt::SkipEmptyParts)) {
            const QStringList f = part.simplified().split(u' ');
            Tick t;
            t.second = f[0].toLongLong();
            t.rx = f[1].toLongLong();
            t.tx = f[2].toLongLong();
            t.expected = f[3].at(0).toLatin1();
            for (const QString& flag : f.mid(4)) {
                if (flag.startsWith(u'h'))
                    t.handshake = flag.mid(1).toLongLong();
                else if (flag == u"+" || flag == u"-")
                    t.probeAnswered = flag == u"+";
                else if (flag == u"?")
                    t.probeWanted = true;
            }
            ticks << t;
        }
        return ticks;
    }
    static char letter(LinkHealth::State s) {
        return s == LinkHealth::State::good ? 'g' : s == LinkHealth::State::unstable ? 'u' : 'd';
    }
    // Unanswered chatter from `from` to `to`: `bytes` more sent each second, nothing received.
    static QString chatter(int from, int to, qint64 tx, int bytes, const QString& handshake) {
        QStringList ticks;
        for (int s = from; s <= to; ++s)
            ticks << QStringLiteral("%1 0 %2 g %3")
                         .arg(s)
                         .arg(tx + (s - from) * bytes)
                         .arg(handshake);
        return ticks.join(u';');
    }

private slots:
    void rule_data() {
        QTest::addColumn<QString>("ticks");
        QTest::newRow("traffic both ways stays good")
            << "0 0 0 g h-10; 5 4000 2000 g h-10; 10 9000 4000 g h-10; 30 20000 9000 g h-10";
        QTest::newRow("idle with an old handshake proves nothing")
            << "0 100 100 g h-100; 60 100 100 g h-100; 300 100 100 g h-100";
        QTest::newRow("keepalives alone are not sending")
            << "0 0 0 g h-10; 25 0 32 g h-10; 50 0 64 g h-10; 75 0 96 g h-10; 100 0 128 g h-10";

        // Small bursts nobody answers, on a link that works: WireGuard's handshake after
        // each 15 s of unanswered data comes back.
        QTest::newRow("idle chatter with handshakes renewing")
            << chatter(0, 15, 0, 104, "h-30") + ";" + chatter(16, 31, 1664, 50, "h16") + ";" +
                   chatter(32, 47, 2464, 104, "h32") + ";" + chatter(48, 60, 4128, 104, "h48");
        QTest::newRow("sending after a long idle renews an expired handshake")
            << "0 0 0 g h-200; 1 0 500 g h-200; 2 0 1000 g h2; 3 300 1500 g h2";
        // The same chatter where the handshake is unknown: probes are asked, answered, and
        // asked less often while it lasts.
        QTest::newRow("idle chatter with answered probes")
            << "0 0 0 g; 1 0 104 g; 10 0 900 g; 11 0 1000 g ?; 12 0 1100 g +;"
               "13 0 1200 g; 30 0 2000 g; 31 0 2100 g ?; 32 0 2200 g +;"
               "33 0 2300 g; 70 0 3000 g; 71 0 3100 g ?; 72 0 3200 g +";
        // After a server switch the new tunnel's counters start low; the old tunnel's
        // unanswered sending does not carry over.
        QTest::newRow("a server switch starts over")
            << "0 5000 5000 g h-3; 1 5000 9000 g h-3; 19 5000 40000 g h-3; 20 10 10 g h20;"
               "21 10 114 g h20; 30 10 1000 g h20; 34 500 1100 g h20";
        QTest::newRow("a server switch without a handshake: chatter is probed, not warned")
            << "0 5000 5000 g; 1 5000 9000 g; 9 5000 20000 g; 10 0 0 g; 11 0 60 g; 12 0 164 g;"
               "21 0 900 g ?; 22 0 1000 g +; 40 0 1900 g";

        QTest::newRow("a cut link under traffic: the handshake stops renewing")
            << "0 5000 5000 g h-3; 1 5000 9000 g h-3; 10 5000 40000 g h-3; 20 5000 70000 g h-3;"
               "21 5000 73000 u h-3; 25 5000 80000 u h-3; 26 5000 82000 d h-3;"
               "40 5000 90000 d h-3";
        QTest::newRow("a cut link with one packet sent still shows")
            << "0 5000 5000 g h-3; 1 5000 5200 g h-3; 21 5000 5348 u h-3; 26 5000 5496 d h-3";
        QTest::newRow("a cut link under traffic without a handshake: lost probes")
            << "0 5000 5000 g; 1 5000 9000 g; 10 5000 40000 g; 11 5000 43000 g ?;"
               "16 5000 50000 u - ?; 21 5000 60000 d - ?";
        QTest::newRow("a handshake attempt that fails once, then succeeds")
            << "0 0 0 g h-3; 1 0 500 g h-3; 21 0 1000 u h-3; 23 0 1500 g h23";
        QTest::newRow("recovery: received bytes clear it at once")
            << "0 5000 5000 g h-3; 1 5000 9000 g h-3; 26 5000 20000 d h-3;"
               "27 9000 21000 g h-3";
        QTest::newRow("recovery after lost probes: an answered probe clears it")
            << "0 0 0 g; 1 0 4000 g; 11 0 9000 g ?; 16 0 9500 u - ?; 21 0 9600 d - ?;"
               "23 0 9700 g +";
        QTest::newRow("a probe lost after traffic came back changes nothing")
            << "0 0 0 g; 1 0 4000 g; 11 0 9000 g ?; 12 800 9500 g; 16 800 9500 g -";
    }
    void rule() {
        QFETCH(QString, ticks);
        LinkHealth health;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1800000000);
        for (const Tick& t : parse(ticks)) {
            const QDateTime now = start.addSecs(t.second);
            if (t.probeAnswered)
                health.probeFinished(*t.probeAnswered);
            TunnelStats stats;
            stats.rx = t.rx;
            stats.tx = t.tx;
            if (t.handshake)
                stats.handshake = start.addSecs(*t.handshake).toMSecsSinceEpoch();
            const char got = letter(health.feed(now, stats));
            const bool wanted = health.probeWanted(now);
            if (wanted)
                health.probeStarted(now);
            const QString where = QStringLiteral("at %1 s: ").arg(t.second);
            QVERIFY2(got == t.expected,
                     qPrintable(
                         where +
                         QStringLiteral("%1, expected %2").arg(QChar(got)).arg(QChar(t.expected))));
            QVERIFY2(wanted == t.probeWanted,
                     qPrintable(where + (wanted ? "a probe wanted" : "no probe wanted")));
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkHealth)
#include "tst_link_health.moc"
