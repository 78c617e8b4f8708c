#include "vpn/engine.h"
#include "vpn/tunnel_config.h"

#include <QTest>

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void rfc7748Vectors_data() {
        QTest::addColumn<QByteArray>("privateHex");
        QTest::addColumn<QByteArray>("publicHex");
        QTest::newRow("alice")
            << QByteArray("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")
            << QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
        QTest::newRow("bob")
            << QByteArray("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")
            << QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    }
    void rfc7748Vectors() {
        QFETCH(QByteArray, privateHex);
        QFETCH(QByteArray, publicHex);
        const QString priv = QString::fromLatin1(QByteArray::fromHex(privateHex).toBase64());
        QCOMPARE(publicKeyOf(priv), QString::fromLatin1(QByteArray::fromHex(publicHex).toBase64()));
    }

    void newPairsAreClampedAndDistinct() {
        const KeyPair a = makeKeyPair();
        const KeyPair b = makeKeyPair();
        QVERIFY(a.privateKey != b.privateKey);
        for (const KeyPair& p : {a, b}) {
            QCOMPARE(p.privateKey.size(), 44);
            QCOMPARE(p.publicKey.size(), 44);
            QVERIFY(p.privateKey.endsWith('='));
            const QByteArray raw = QByteArray::fromBase64(p.privateKey.toLatin1());
            QCOMPARE(raw.size(), 32);
            QCOMPARE(uchar(raw[0]) & 7, 0);
            QCOMPARE(uchar(raw[31]) & 128, 0);
            QCOMPARE(uchar(raw[31]) & 64, 64);
            QCOMPARE(publicKeyOf(p.privateKey), p.publicKey);
        }
    }

    void permissionDeniedAndZeroStats() {
        QCOMPARE(QString(VpnPermissionDenied().what()), QString("permission denied"));
        QVERIFY(TunnelStats::zero() == TunnelStats{});
    }

    void retarget_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected"); // "-" for none
        const QString conf = "[Interface]\nPrivateKey = k\n\n[Peer]\nEndpoint = "
                             "1.2.3.4:51820\nEndpoint = 9.9.9.9:1\n";
        QTest::newRow("moved: only the first line")
            << conf << " 5.6.7.8:51820 "
            << "[Interface]\nPrivateKey = k\n\n[Peer]\nEndpoint = 5.6.7.8:51820\nEndpoint = "
               "9.9.9.9:1\n";
        QTest::newRow("same endpoint") << conf << "1.2.3.4:51820"
                                       << "-";
        QTest::newRow("blank endpoint") << conf << "  "
                                        << "-";
        QTest::newRow("no endpoint line") << "[Peer]\nAllowedIPs = 0.0.0.0/0\n"
                                          << "1.1.1.1:1"
                                          << "-";
        QTest::newRow("spaces and tabs") << "[Peer]\n \tEndpoint\t=  a:1 \t\n"
                                         << "b:2"
                                         << "[Peer]\nEndpoint = b:2\n";
        QTest::newRow("case-sensitive key") << "[Peer]\nendpoint = a:1\n"
                                            << "b:2"
                                            << "-";
        QTest::newRow("crlf kept") << "[Peer]\r\nEndpoint = a:1\r\nX = y\r\n"
                                   << "b:2"
                                   << "[Peer]\r\nEndpoint = b:2\r\nX = y\r\n";
    }
    void retarget() {
        QFETCH(QString, config);
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);
        const auto result = retargetEndpoint(config, endpoint);
        if (expected == "-")
            QVERIFY(!result);
        else
            QCOMPARE(result.value_or("<none>"), expected);
    }
};

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"
