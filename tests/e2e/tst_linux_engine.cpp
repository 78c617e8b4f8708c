// LinuxEngine against a scratch /sys/class/net and a stand-in helper that records its
// arguments and input and exits with a chosen status.
#include "app/test_util.h"
#include "vpn/linux_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Runs LinuxEngine against files and shell scripts in a temporary directory, so neither root nor a
// real interface is needed. A test first lays out what the engine will look at: interface files
// under net, and scripts in place of the helper and wg. It then gets an engine pointed at those
// paths and awaits one of its operations. Results are checked twice over: by what the engine
// answers, and by what the scripts logged, where a missing log means the script never ran.
class TestLinuxEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    // Creates the parent folders first, so nested names such as net/TavoVPN/flags work, and
    // replaces earlier content. A failed QVERIFY leaves only this function; the calling test goes
    // on.
    void write(const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that can't be opened reads as empty, so an empty "calls" also stands for a helper
    // that was never started.
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The script appends its arguments to "calls" but overwrites "input": the first keeps the
    // whole sequence of runs, the second only the last run's standard input. Its cat ends only
    // once standard input is closed.
    void helperExits(int status) {
        write("helper", "#!/bin/sh\necho \"$@\" >> " + path("calls").toUtf8() + "\ncat > " +
                            path("input").toUtf8() + "\nexit " + QByteArray::number(status) + "\n");
        // A newly written file has no execute permission, and without it the engine could not
        // start the script.
        QFile::setPermissions(path("helper"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void tunnel(const QByteArray& flags) { write("net/TavoVPN/flags", flags + "\n"); }
    std::shared_ptr<LinuxEngine> engine(bool elevated) {
        LinuxEngine::Options o;
        o.helperPath = path("helper");
        o.sysNet = path("net");
        o.wg = path("wg");
        o.elevated = elevated;
        auto e = std::make_shared<LinuxEngine>(o);
        await(e->init());
        return e;
    }

private slots:
    // Qt Test calls this before every test function and every data row. Replacing dir deletes the
    // previous directory, so logs start empty and can be compared whole.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path("net"));
        helperExits(0);
    }

    void exitStatusToAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::newRow("up") << 0 << "UP";
        QTest::newRow("no handshake") << 10 << "QUIET";
        QTest::newRow("refused") << 3 << "the connection settings were refused";
        QTest::newRow("no WireGuard") << 4 << "WireGuard could not be installed";
        // An exit status keeps only the low 8 bits: 1223 - 4 * 256 = 199.
        QTest::newRow("declined (1223 in 8 bits)") << 199 << "permission denied";
        QTest::newRow("work failed") << 5 << "the helper could not change the tunnel";
        QTest::newRow("no authentication agent")
            << 8
            << "the system could not ask for an administrator's password (no authentication "
               "agent), or this user may not change the network";
        QTest::newRow("unknown") << 42 << "the VPN service did not start (42)";
    }
    void exitStatusToAnswer() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        helperExits(status);
        QString got;
        // Return values and both exception types are folded into one string, so a single "answer"
        // column covers every outcome.
        try {
            got =
                await(engine(true)->connect("[Interface]\r\nA = b\r\n", 5, 120)) == Handshake::quiet
                    ? QStringLiteral("QUIET")
                    : QStringLiteral("UP");
        } catch (const VpnPermissionDenied& e) {
            got = e.what();
        } catch (const EngineError& e) {
            got = e.message();
        }
        // The helper gets the numbers in the opposite order to connect(): 120 arrives first, cut
        // to 90, then 5 unchanged. The single line also proves that one connect runs the helper
        // once.
        QCOMPARE(got, answer);
        // Clamped numbers, Unix line ends on standard input.
        QCOMPARE(read("calls"), QByteArray("connect 90 5\n"));
        QCOMPARE(read("input"), QByteArray("[Interface]\nA = b\n"));
    }

    // The two flag values differ only in the lowest bit, IFF_UP: 0x1090 is an interface that
    // exists but is down, 0x1091 one that is up. The first check covers no interface at all.
    void upOnlyWhileTheInterfaceIsUp() {
        auto e = engine(false);
        QVERIFY(!await(e->isUp()));
        tunnel("0x1090");
        QVERIFY(!await(e->isUp()));
        tunnel("0x1091");
        QVERIFY(await(e->isUp()));
    }

    void noTunnelNoHelper() {
        auto e = engine(false);
        await(e->disconnect());
        await(e->forget());
        QVERIFY(read("calls").isEmpty());
        tunnel("0x1091");
        await(e->disconnect());
        await(e->forget());
        QCOMPARE(read("calls"), QByteArray("disconnect\nremove\n"));
    }

    // The one-second stats come from the interface's counters with or without root; a `wg`
    // stand-in that would answer other figures shows that no process is started for them.
    void countersFromTheInterface_data() {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("not root") << false;
        QTest::newRow("root") << true;
    }
    void countersFromTheInterface() {
        QFETCH(bool, elevated);
        // The doubled backslashes leave \t for the shell's printf to turn into tabs. The 92 and
        // 260 in this line differ from the interface's 1234 and 567, so a wrong source would show.
        write("wg", "#!/bin/sh\necho \"$@\" >> " + path("wg-calls").toUtf8() +
                        "\nprintf 'priv\\tpub\\t51820\\toff\\npeer\\t(none)\\t1.2.3.4:5\\t"
                        "0.0.0.0/0\\t1797416442\\t92\\t260\\t25\\n'\n");
        QFile::setPermissions(path("wg"), QFile::ReadOwner | QFile::ExeOwner);
        auto e = engine(elevated);
        QCOMPARE(await(e->stats()), TunnelStats::zero()); // no tunnel
        tunnel("0x1091");
        write("net/TavoVPN/statistics/rx_bytes", "1234\n");
        write("net/TavoVPN/statistics/tx_bytes", "567\n");
        QCOMPARE(await(e->stats()), (TunnelStats{1234, 567, 0}));
        // Above 4294967295, so a counter cut to 32 bits would fail here. The same engine must also
        // read the file afresh on each call.
        write("net/TavoVPN/statistics/rx_bytes", "9000000000\n");
        QCOMPARE(await(e->stats()).rx, 9000000000);
        QVERIFY(!QFile::exists(path("wg-calls")));
    }

    // Each check builds a new engine, and the steps cover wg missing, both present, then the
    // helper missing.
    void preparedOnlyWithHelperAndTools() {
        QVERIFY(!await(engine(true)->prepare())); // no wg yet
        write("wg", "#!/bin/sh\n");
        QFile::setPermissions(path("wg"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(await(engine(true)->prepare()));
        QFile::remove(path("helper"));
        QVERIFY(!await(engine(true)->prepare()));
    }

    // One rule for every tree: libexec/tavovpn beside the client's folder, whatever the prefix
    // (a build tree's host/ and an installation's bin/ alike); nothing else is ever run.
    void helperBesideOrInstalled_data() {
        // "files" are created, "client" is the folder passed in, and "helper" is the expected
        // result. For example, build/host goes up to build, then down to
        // libexec/tavovpn/tavovpn-helper.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("helper");
        QTest::newRow("build tree")
            << QStringList{"build/libexec/tavovpn/tavovpn-helper"} << "build/host"
            << "build/libexec/tavovpn/tavovpn-helper";
        QTest::newRow("installed") << QStringList{"usr/libexec/tavovpn/tavovpn-helper"} << "usr/bin"
                                   << "usr/libexec/tavovpn/tavovpn-helper";
        QTest::newRow("installed elsewhere")
            << QStringList{"opt/t/libexec/tavovpn/tavovpn-helper"} << "opt/t/bin"
            << "opt/t/libexec/tavovpn/tavovpn-helper";
        QTest::newRow("one beside the client is not it")
            << QStringList{"usr/bin/tavovpn-helper", "usr/libexec/tavovpn/tavovpn-helper"}
            << "usr/bin"
            << "usr/libexec/tavovpn/tavovpn-helper";
        // The expected file is not among those created: the path comes back even when nothing
        // exists there, and neither decoy is taken instead.
        QTest::newRow("none: reported missing where it belongs")
            << QStringList{"usr/bin/tavovpn-helper", "usr/libexec/other/tavovpn-helper"}
            << "usr/bin"
            << "usr/libexec/tavovpn/tavovpn-helper";
    }
    void helperBesideOrInstalled() {
        QFETCH(QStringList, files);
        QFETCH(QString, client);
        QFETCH(QString, helper);
        QDir().mkpath(path(client));
        for (const QString& f : files)
            write(f, "#!/bin/sh\n");
        QCOMPARE(linuxHelperPath(path(client)), path(helper));
    }

    // Applies the same rule to the real build's paths, given as macros at compile time. It
    // compares paths only, so it catches a build layout that drifts from the rule, not a file that
    // is absent.
    void builtClientFindsBuiltHelper() {
        const QString client = QFileInfo(QStringLiteral(TAVOVPN_BUILT_CLIENT)).absolutePath();
        QCOMPARE(linuxHelperPath(client),
                 QFileInfo(QStringLiteral(TAVOVPN_BUILT_HELPER)).absoluteFilePath());
    }
};

// Provides a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(TestLinuxEngine)
#include "tst_linux_engine.moc"
