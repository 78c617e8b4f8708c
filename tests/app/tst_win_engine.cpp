#include "vpn/win_engine.h"

#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The engine against small stand-ins for sc, whoami, netsh, wg.exe and the helper: shell
// scripts in a temporary "system folder". Each stand-in records its arguments and answers
// with the output and exit code the test left for it. Decoys of the same names come first
// on the search path: the engine must never run them.
class TestWinEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_path;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    void writeFile(const QString& name, const QByteArray& content) {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QByteArray readFile(const QString& name) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeScript(const QString& name, const QByteArray& body) {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        writeFile(name, "#!/bin/sh\nd='" + m_dir.path().toUtf8() + "'\n" + body);
        QFile::setPermissions(file(name), QFile::permissions(file(name)) | QFile::ExeOwner);
    }

    // A command stand-in: "<tag>.calls" gets one line per run, "<tag>.out" is printed,
    // "<tag>.exit" is the exit code, "<tag>.sleep" makes it hang.
    void writeCommand(const QString& name, const QByteArray& tag) {
        writeScript(name, "printf '%s\\n' \"$*\" >> \"$d/" + tag +
                              ".calls\"\n"
                              "[ -f \"$d/" +
                              tag +
                              ".sleep\" ] && exec sleep 20\n"
                              "[ -f \"$d/" +
                              tag + ".out\" ] && cat \"$d/" + tag +
                              ".out\"\n"
                              "exit $(cat \"$d/" +
                              tag + ".exit\" 2>/dev/null || echo 0)\n");
    }

    void answer(const QString& tag, const QByteArray& out, int exitCode = 0) {
        writeFile(tag + ".out", out);
        writeFile(tag + ".exit", QByteArray::number(exitCode));
    }

    QStringList calls(const QString& tag) const {
        return QString::fromUtf8(readFile(tag + ".calls")).split('\n', Qt::SkipEmptyParts);
    }

    bool helperRan() const { return QFile::exists(file("helper.args")); }

    WinEngine::Options options() const {
        WinEngine::Options o;
        o.helperPath = file("tavovpn-helper.exe");
        o.programFiles = m_dir.path();
        o.systemFolder = file("system");
        o.versionText = QStringLiteral("10.0.22631 Build 22631");
        return o;
    }

    // An engine whose init saw (or did not see) the high-integrity group.
    std::unique_ptr<WinEngine> engine(bool elevated, WinEngine::Options o) {
        answer("whoami", elevated ? "Mandatory Label\\High Mandatory Level Label S-1-16-12288\n"
                                  : "Mandatory Label\\Medium Mandatory Level Label S-1-16-8192\n");
        auto e = std::make_unique<WinEngine>(o);
        await(e->init());
        if (e->elevated() != elevated)
            qFatal("the whoami stand-in did not set the elevation");
        return e;
    }
    std::unique_ptr<WinEngine> engine(bool elevated) { return engine(elevated, options()); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        writeCommand("system/sc.exe", "sc");
        writeCommand("system/whoami.exe", "whoami");
        writeCommand("system/netsh.exe", "netsh");
        for (const QString name : {"sc", "whoami", "netsh", "sc.exe", "whoami.exe", "netsh.exe"})
            writeCommand("decoys/" + name, "decoy");
        writeCommand("WireGuard/wg.exe", "wg");
        // The helper records its arguments, floods both outputs (a client that does not
        // drain them would block it), reads its input to the end (a client that does not
        // close it would hang it) and exits as told; "crash" ends it by signal 10, which
        // must not pass for exit code 10.
        writeScript("tavovpn-helper.exe",
                    "printf '%s\\n' \"$@\" > \"$d/helper.args\"\n"
                    "head -c 1048576 /dev/zero\n"
                    "head -c 262144 /dev/zero >&2\n"
                    "cat > \"$d/helper.part\" && mv \"$d/helper.part\" \"$d/helper.stdin\"\n"
                    "code=$(cat \"$d/helper.exit\" 2>/dev/null || echo 0)\n"
                    "[ \"$code\" = crash ] && kill -USR1 $$\n"
                    "exit $code\n");
        m_path = qgetenv("PATH");
        qputenv("PATH", file("decoys").toUtf8() + ':' + m_path);
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void init() {
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files)) {
            if (name.endsWith(".calls") || name.endsWith(".out") || name.endsWith(".exit") ||
                name.endsWith(".sleep") || name.startsWith("helper."))
                QFile::remove(file(name));
        }
    }

    // ---- pure parsers ----

    void wgDump_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<qint64>("handshake");
        const QString iface = "privkey\tpubkey\t51820\toff\n";
        QTest::newRow("two peers: sums, later handshake")
            << iface + "p1\t(none)\t1.2.3.4:51820\t0.0.0.0/0\t1700000000\t100\t200\t0\n"
                       "p2\t(none)\t5.6.7.8:51820\t::/0\t1700000500\t1000\t2000\toff\n"
            << qint64(1100) << qint64(2200) << qint64(1700000500000);
        QTest::newRow("later handshake first") << iface + "p1\ta\tb\tc\t1700000900\t1\t2\n"
                                                          "p2\ta\tb\tc\t1700000100\t3\t4\n"
                                               << qint64(4) << qint64(6) << qint64(1700000900000);
        QTest::newRow("short lines ignored") << iface + "p1\ta\tb\tc\t1700000000\t7\n"
                                                        "p2\ta\tb\tc\t1700000001\t5\t6\n"
                                             << qint64(5) << qint64(6) << qint64(1700000001000);
        QTest::newRow("non-integers count as 0") << iface + "p1\ta\tb\tc\tnever\t12x\t0x10\n"
                                                            "p2\ta\tb\tc\t3\t-\t8\n"
                                                 << qint64(0) << qint64(8) << qint64(3000);
        QTest::newRow("CR LF and blanks around the line")
            << "iface\r\n  p1\ta\tb\tc\t10\t1\t2\t0  \r\n"
            << qint64(1) << qint64(2) << qint64(10000);
        QTest::newRow("first line is never a peer") << "p0\ta\tb\tc\t99\t99\t99\n"
                                                    << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("empty") << "" << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("huge counters saturate")
            << iface + "p1\ta\tb\tc\t9223372036854775807\t9223372036854775807\t1\n"
                       "p2\ta\tb\tc\t1\t9223372036854775807\t1\n"
            << std::numeric_limits<qint64>::max() << qint64(2)
            << std::numeric_limits<qint64>::max();
    }
    void wgDump() {
        QFETCH(QString, output);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QFETCH(qint64, handshake);
        QCOMPARE(parseWgDump(output), (TunnelStats{rx, tx, handshake}));
    }

    void subinterfaces_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        const QString head = "\r\n   MTU  MediaSenseState   Bytes In  Bytes Out  Interface\r\n"
                             "------  ---------------  ---------  ---------  -------------\r\n"
                             "4294967295                1          0       6752  Loopback "
                             "Pseudo-Interface 1\r\n";
        QTest::newRow("tunnel line") << head + "  1420                1    1234567     345678  "
                                               "TavoVPN\r\n"
                                     << qint64(1234567) << qint64(345678);
        QTest::newRow("six columns ignored") << head + "  1420  1  999  888  Other TavoVPN\r\n"
                                                       "  1420  1  5  6  TavoVPN\r\n"
                                             << qint64(5) << qint64(6);
        QTest::newRow("adapter named after the tunnel plus a word")
            << head + "  1420  1  999  888  TavoVPN 2\r\n"
            << qint64(0) << qint64(0);
        QTest::newRow("first matching line wins")
            << head + "1420 1 10 20 TavoVPN\n1420 1 30 40 TavoVPN\n"
            << qint64(10) << qint64(20);
        QTest::newRow("name compared exactly")
            << head + "1420 1 10 20 tavovpn\n1420 1 10 20 TavoVPN2\n"
            << qint64(0) << qint64(0);
        QTest::newRow("non-integers count as 0") << "1420 1 many 20 TavoVPN\n"
                                                 << qint64(0) << qint64(20);
        QTest::newRow("tabs and runs of blanks")
            << "1420\t1 \t 7\t\t8   TavoVPN" << qint64(7) << qint64(8);
        QTest::newRow("no tunnel") << head << qint64(0) << qint64(0);
    }
    void subinterfaces() {
        QFETCH(QString, output);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QCOMPARE(parseSubinterfaces(output), (TunnelStats{rx, tx, 0}));
    }

    void windowsVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");
        QTest::newRow("11") << "10.0.22631 Build 22631"
                            << "11";
        QTest::newRow("first 11 build") << "10.0.22000 Build 22000"
                                        << "11";
        QTest::newRow("last 10 build") << "10.0.21999 Build 21999"
                                       << "10";
        QTest::newRow("10") << "Microsoft Windows 10.0 (Build 19045)"
                            << "10";
        QTest::newRow("build too large for a number") << "10.0 Build 99999999999999"
                                                      << "10";
        QTest::newRow("no build") << "10.0.22631"
                                  << "";
        QTest::newRow("build without a version") << "Build 22631"
                                                 << "";
        QTest::newRow("lower-case build") << "10.0 build 22631"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void windowsVersion() {
        QFETCH(QString, text);
        QFETCH(QString, version);
        QCOMPARE(windowsVersionOf(text), version);
    }

    void device_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("os");
        QTest::newRow("11") << "10.0.22631 Build 22631"
                            << "Windows 11";
        QTest::newRow("10") << "10.0.19045 Build 19045"
                            << "Windows 10";
        QTest::newRow("unknown") << "6.1.0-18-amd64"
                                 << "Windows";
    }
    void device() {
        QFETCH(QString, text);
        QFETCH(QString, os);
        WinEngine::Options o = options();
        o.versionText = text;
        WinEngine e(o);
        const DeviceRecord record = await(e.device());
        QCOMPARE(record.os, os);
        QCOMPARE(record.name, QSysInfo::machineHostName());
        QVERIFY(!await(e.appVersion()).has_value());
    }

    void exitCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QString>("error"); // "" for success, "DENIED" for the refusal
        QTest::newRow("0") << 0 << false << "";
        QTest::newRow("10") << 10 << false << "";
        QTest::newRow("3") << 3 << false << "the connection settings were refused";
        QTest::newRow("4") << 4 << false << "WireGuard could not be installed";
        QTest::newRow("1223") << 1223 << false << "DENIED";
        QTest::newRow("1") << 1 << false << "the VPN service did not start (1)";
        QTest::newRow("2") << 2 << false << "the helper did not understand its command line";
        QTest::newRow("5") << 5 << false << "the helper could not change the tunnel";
        QTest::newRow("6") << 6 << false << "the helper could not get administrator rights";
        QTest::newRow("7")
            << 7 << false
            << "the VPN's DNS settings cannot be applied: systemd-resolved or resolvconf is needed";
        QTest::newRow("8: no authentication agent")
            << 8 << false
            << "the system could not ask for an administrator's password (no authentication "
               "agent), "
               "or this user may not change the network";
        QTest::newRow("negative") << -1073741819 << false
                                  << "the VPN service did not start (-1073741819)";
        QTest::newRow("crash leaving 0") << 0 << true << "the VPN service did not start (0)";
        QTest::newRow("crash leaving 1223")
            << 1223 << true << "the VPN service did not start (1223)";
    }
    void exitCodes() {
        QFETCH(int, code);
        QFETCH(bool, crashed);
        QFETCH(QString, error);
        try {
            checkExitCode(code, crashed);
            QCOMPARE(QString(), error);
        } catch (const VpnPermissionDenied&) {
            QCOMPARE(QString("DENIED"), error);
        } catch (const EngineError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void programFiles_data() {
        QTest::addColumn<QString>("value"); // "-" for unset
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << "D:\\Programs"
                             << "D:\\Programs";
        QTest::newRow("unset") << "-"
                               << "C:\\Program Files";
        QTest::newRow("empty") << ""
                               << "C:\\Program Files";
    }
    void programFiles() {
        QFETCH(QString, value);
        QFETCH(QString, folder);
        QProcessEnvironment env;
        if (value != "-")
            env.insert("ProgramFiles", value);
        QCOMPARE(programFilesFrom(env), folder);
    }

    // ---- against the stand-ins ----

    void defaults() {
        // Off Windows the program-files folder comes from the environment.
        const QByteArray saved = qgetenv("ProgramFiles");
        qputenv("ProgramFiles", m_dir.path().toUtf8());
        WinEngine e;
        qputenv("ProgramFiles", saved);
        QCOMPARE(e.wgPath(), file("WireGuard/wg.exe"));
        const QFileInfo helper(e.helperPath());
        QCOMPARE(helper.fileName(), QString("tavovpn-helper.exe"));
        QCOMPARE(helper.absolutePath(),
                 QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
                     .absolutePath());
        QVERIFY(!await(e.prepare())); // no helper beside the test program
        QCOMPARE(e.version(), windowsVersionOf(WinEngine::defaultVersionText()));
    }

    void connect_data() {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("result"); // "UP", "QUIET" or the error message
        const QString generic = "the VPN service did not start (%1)";
        QTest::newRow("up") << 3600 << 12 << "0" << QStringList{"connect", "12", "3600"} << "UP";
        QTest::newRow("quiet") << 0 << 55 << "10" << QStringList{"connect", "55", "0"} << "QUIET";
        QTest::newRow("clamped high")
            << 100000 << 120 << "0" << QStringList{"connect", "90", "86400"} << "UP";
        QTest::newRow("clamped low") << -5 << -1 << "0" << QStringList{"connect", "0", "0"} << "UP";
        QTest::newRow("limits kept")
            << 86400 << 90 << "0" << QStringList{"connect", "90", "86400"} << "UP";
        QTest::newRow("refused") << 0 << 12 << "3" << QStringList{"connect", "12", "0"}
                                 << "the connection settings were refused";
        QTest::newRow("no wireguard") << 0 << 12 << "4" << QStringList{"connect", "12", "0"}
                                      << "WireGuard could not be installed";
        QTest::newRow("bad command line") << 0 << 12 << "2" << QStringList{"connect", "12", "0"}
                                          << "the helper did not understand its command line";
        QTest::newRow("work failed") << 0 << 12 << "5" << QStringList{"connect", "12", "0"}
                                     << "the helper could not change the tunnel";
        QTest::newRow("crashed") << 0 << 12 << "crash" << QStringList{"connect", "12", "0"}
                                 << generic.arg(10); // SIGUSR1, not "QUIET"
    }
    void connect() {
        QFETCH(int, end);
        QFETCH(int, wait);
        QFETCH(QString, exit);
        QFETCH(QStringList, arguments);
        QFETCH(QString, result);
        writeFile("helper.exit", exit.toUtf8());
        auto e = engine(false);
        const QString config = "[Interface]\r\nPrivateKey = abc=\r\n\r\n[Peer]\nEndpoint = "
                               "1.2.3.4:51820\r\n";
        QString got;
        try {
            got = await(e->connect(config, end, wait), 15000) == Handshake::quiet
                      ? QStringLiteral("QUIET")
                      : QStringLiteral("UP");
        } catch (const EngineError& error) {
            got = error.message();
        }
        QCOMPARE(got, result);
        QCOMPARE(QString::fromUtf8(readFile("helper.args")).split('\n', Qt::SkipEmptyParts),
                 arguments);
        // Read to its end (so the input was closed), with Unix line ends only.
        QCOMPARE(
            readFile("helper.stdin"),
            QByteArray("[Interface]\nPrivateKey = abc=\n\n[Peer]\nEndpoint = 1.2.3.4:51820\n"));
        QVERIFY(calls("sc").isEmpty());
    }

    void largeConfigToAHelperThatExitsEarly() {
        // A helper that refuses without reading must not leave the client stuck writing.
        writeScript("early-helper", "exit 3\n");
        WinEngine::Options o = options();
        o.helperPath = file("early-helper");
        WinEngine e(o);
        for (int size : {0, 100, 1 << 20}) {
            QString message;
            try {
                await(e.connect(QString(size, QChar('x')), 0, 0), 15000);
            } catch (const EngineError& error) {
                message = error.message();
            }
            QCOMPARE(message, QString("the connection settings were refused"));
        }
    }

    void disconnectAndForget_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<int>("scExit");
        QTest::addColumn<QString>("helperArgument"); // "" when no helper may start
        // 1060: the service does not exist.
        QTest::newRow("disconnect, no service") << "disconnect" << false << 1060 << "";
        QTest::newRow("disconnect elevated, no service") << "disconnect" << true << 1060 << "";
        QTest::newRow("disconnect") << "disconnect" << false << 0 << "disconnect";
        QTest::newRow("forget, no service") << "forget" << false << 1060 << "";
        QTest::newRow("forget") << "forget" << false << 0 << "remove";
        QTest::newRow("forget elevated, no service") << "forget" << true << 1060 << "remove";
    }
    void disconnectAndForget() {
        QFETCH(QString, operation);
        QFETCH(bool, elevated);
        QFETCH(int, scExit);
        QFETCH(QString, helperArgument);
        auto e = engine(elevated);
        answer("sc", scExit == 0 ? "STATE : 4 RUNNING\n" : "FAILED 1060\n", scExit);
        if (operation == "disconnect")
            await(e->disconnect());
        else
            await(e->forget());
        QCOMPARE(helperRan(), !helperArgument.isEmpty());
        if (helperRan()) {
            QCOMPARE(readFile("helper.args"), helperArgument.toUtf8() + '\n');
            QCOMPARE(readFile("helper.stdin"), QByteArray()); // closed without data
        }
        if (!(elevated && operation == "forget"))
            QCOMPARE(calls("sc"), QStringList{"query WireGuardTunnel$TavoVPN"});
    }

    void disconnectAndForgetRaise_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("error");
        QTest::newRow("disconnect 5") << "disconnect"
                                      << "5"
                                      << "the helper could not change the tunnel";
        QTest::newRow("forget 3") << "forget"
                                  << "3"
                                  << "the connection settings were refused";
    }
    void disconnectAndForgetRaise() {
        QFETCH(QString, operation);
        QFETCH(QString, exit);
        QFETCH(QString, error);
        auto e = engine(false);
        answer("sc", "RUNNING\n", 0);
        writeFile("helper.exit", exit.toUtf8());
        try {
            if (operation == "disconnect")
                await(e->disconnect());
            else
                await(e->forget());
            QFAIL("no error");
        } catch (const EngineError& err) {
            QCOMPARE(err.message(), error);
        }
    }

    void missingHelper() {
        WinEngine::Options o = options();
        o.helperPath = file("no-such-helper.exe");
        auto e = engine(true, o);
        QVERIFY(!await(e->prepare()));
        QVERIFY(await(engine(true)->prepare()));
        QString message;
        try {
            await(e->connect("[Interface]\n", 0, 0));
        } catch (const EngineError& err) {
            message = err.message();
        }
        // The system's reason, e.g. "execve: No such file or directory".
        QVERIFY2(message.contains("No such file"), qPrintable(message));
        answer("sc", "RUNNING\n", 0);
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e->disconnect()));
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e->forget()));
    }

    void isUp_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("up");
        QTest::newRow("running") << QByteArray("SERVICE_NAME: WireGuardTunnel$TavoVPN\r\n"
                                               "        STATE              : 4  RUNNING\r\n")
                                 << 0 << true;
        QTest::newRow("stopped") << QByteArray("        STATE              : 1  STOPPED\r\n") << 0
                                 << false;
        QTest::newRow("failing query mentioning RUNNING")
            << QByteArray("RUNNING\n") << 1060 << false;
    }
    void isUp() {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(bool, up);
        answer("sc", out, exitCode);
        WinEngine e(options());
        QCOMPARE(await(e.isUp()), up);
        QCOMPARE(calls("sc"), QStringList{"query WireGuardTunnel$TavoVPN"});
    }

    // A command that hangs is cut at the limit, and its question raises: a slow `sc` must
    // not read as a tunnel that is down (the ticker would tear it down) or as no service
    // (disconnect would answer DOWN with the tunnel up).
    void hangingCommandRaises_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("hangs"); // the stand-in that sleeps
        QTest::newRow("isUp") << "isUp" << false << "sc";
        QTest::newRow("disconnect") << "disconnect" << false << "sc";
        QTest::newRow("disconnect elevated") << "disconnect" << true << "sc";
        QTest::newRow("forget") << "forget" << false << "sc";
        QTest::newRow("stats elevated") << "stats" << true << "wg";
        QTest::newRow("stats") << "stats" << false << "netsh";
    }
    void hangingCommandRaises() {
        QFETCH(QString, operation);
        QFETCH(bool, elevated);
        QFETCH(QString, hangs);
        WinEngine::Options o = options();
        o.commandTimeLimit = std::chrono::milliseconds(300);
        auto e = engine(elevated, o);
        answer("sc", "STATE : 4 RUNNING\n", 0);
        answer("wg", "k\tk\t51820\toff\np\t(none)\te\t0.0.0.0/0\t1\t300\t30\toff\n");
        answer("netsh", "  1420  1  5000  600  TavoVPN\r\n");
        writeFile(hangs + ".sleep", "");
        QString message;
        try {
            if (operation == "isUp")
                await(e->isUp(), 10000);
            else if (operation == "disconnect")
                await(e->disconnect(), 10000);
            else if (operation == "forget")
                await(e->forget(), 10000);
            else
                await(e->stats(), 10000);
        } catch (const EngineError& error) {
            message = error.message();
        }
        const QString program = hangs + ".exe";
        QCOMPARE(message, program + " did not answer within 300 ms");
        QCOMPARE(calls(hangs).size(), 1);
        QVERIFY(!helperRan());
    }

    void hangingWhoamiLeavesTheClientNotElevated() {
        WinEngine::Options o = options();
        o.commandTimeLimit = std::chrono::milliseconds(300);
        answer("whoami", "Label S-1-16-12288 Group\n");
        writeFile("whoami.sleep", "");
        WinEngine e(o);
        await(e.init(), 10000);
        QVERIFY(!e.elevated());
        QCOMPARE(calls("whoami").size(), 1);
    }

    void elevation_data() {
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("elevated");
        QTest::newRow("high") << QByteArray("Label S-1-16-12288 Group\n") << 0 << true;
        QTest::newRow("system") << QByteArray("Label S-1-16-16384 Group\n") << 0 << true;
        QTest::newRow("exit code not looked at") << QByteArray("S-1-16-12288\n") << 1 << true;
        QTest::newRow("medium") << QByteArray("Label S-1-16-8192 Group\n") << 0 << false;
        QTest::newRow("nothing") << QByteArray() << 0 << false;
    }
    void elevation() {
        QFETCH(QByteArray, groups);
        QFETCH(int, exitCode);
        QFETCH(bool, elevated);
        answer("whoami", groups, exitCode);
        WinEngine e(options());
        QVERIFY(!e.elevated());
        await(e.init());
        QCOMPARE(e.elevated(), elevated);
        QCOMPARE(calls("whoami"), QStringList{"/groups"});
    }

    // The commands run from the system folder only: a search path that any program of the
    // user can change, or a system folder Windows could not report, never picks them.
    void systemCommandsComeFromTheSystemFolderOnly_data() {
        QTest::addColumn<QString>("systemFolder"); // "" stands for one Windows did not report
        QTest::newRow("folder without the commands") << "empty-system";
        QTest::newRow("folder unknown") << "";
    }
    void systemCommandsComeFromTheSystemFolderOnly() {
        QFETCH(QString, systemFolder);
        QDir().mkpath(file("empty-system"));
        WinEngine::Options o = options();
        o.systemFolder = systemFolder.isEmpty() ? QString() : file(systemFolder);
        WinEngine e(o);
        await(e.init()); // never fails
        QVERIFY(!e.elevated());
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e.isUp()));
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e.disconnect()));
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e.stats()));
        QVERIFY(calls("decoy").isEmpty());
        QVERIFY(!helperRan());
    }

    void stats_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<int>("wgExit");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<qint64>("handshake");
        QTest::newRow("elevated: wg")
            << true << 0 << qint64(300) << qint64(30) << qint64(1700000000000);
        QTest::newRow("elevated: wg fails") << true << 1 << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("not elevated: netsh")
            << false << 0 << qint64(5000) << qint64(600) << qint64(0);
    }
    void stats() {
        QFETCH(bool, elevated);
        QFETCH(int, wgExit);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QFETCH(qint64, handshake);
        auto e = engine(elevated);
        answer("wg", "k\tk\t51820\toff\np\t(none)\te\t0.0.0.0/0\t1700000000\t300\t30\toff\n",
               wgExit);
        answer("netsh", "  1420  1  5000  600  TavoVPN\r\n");
        QCOMPARE(await(e->stats()), (TunnelStats{rx, tx, handshake}));
        if (elevated) {
            QCOMPARE(calls("wg"), QStringList{"show TavoVPN dump"});
            QVERIFY(calls("netsh").isEmpty());
        } else {
            QCOMPARE(calls("netsh"), QStringList{"interface ipv4 show subinterfaces"});
            QVERIFY(calls("wg").isEmpty());
        }
    }

    void statsWithoutWg() {
        WinEngine::Options o = options();
        o.programFiles = file("nowhere");
        auto e = engine(true, o);
        QVERIFY_THROWS_EXCEPTION(EngineError, await(e->stats()));
    }
};

QTEST_GUILESS_MAIN(TestWinEngine)
#include "tst_win_engine.moc"
