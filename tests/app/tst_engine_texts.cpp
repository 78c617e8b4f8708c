#include "connection/engine_texts.h"
#include "core/i18n.h"
#include "helper/core/command_line.h"
#include "vpn/engine.h"
#include "vpn/win_engine.h"

#include <QTest>

#include <stdexcept>

using namespace engine_texts;
namespace helper = tavovpn::helper;

namespace {

Translate in(const char* language) {
    return
        [language](const QString& text) { return i18n::tr(text, QString::fromLatin1(language)); };
}

// What a user reads when the helper exits with `code`: the engine's failure worded after the
// connect screen's lead-in, or "DENIED" for the user's refusal and "" for success.
QString shown(int code, bool crashed, const char* language) {
    const Translate t = in(language);
    try {
        checkExitCode(code, crashed);
        return {};
    } catch (const VpnPermissionDenied&) {
        return QStringLiteral("DENIED");
    } catch (const std::exception& e) {
        return failure(t(QStringLiteral("Could not start the VPN")), e, t);
    }
}

} // namespace

class TestEngineTexts : public QObject {
    Q_OBJECT

private slots:
    // Every exit code the helper knows reaches the user as a sentence of the catalogue in
    // both languages; a code it does not know names itself, still in the user's language.
    void helperExitCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("swahili");
        const QString en = QStringLiteral("Could not start the VPN: ");
        const QString sw = QStringLiteral("Imeshindwa kuwasha VPN: ");
        QTest::newRow("done") << int(helper::kExitDone) << false << ""
                              << "";
        QTest::newRow("no handshake") << int(helper::kExitNoHandshake) << false << ""
                                      << "";
        QTest::newRow("cancelled") << int(helper::kExitUserCancelled) << false << "DENIED"
                                   << "DENIED";
        QTest::newRow("bad command line")
            << int(helper::kExitBadCommandLine) << false
            << en + "The VPN helper did not understand the request. Install TavoVPN again."
            << sw + "Programu saidizi ya VPN haikuelewa ombi. Sakinisha TavoVPN upya.";
        QTest::newRow("configuration refused")
            << int(helper::kExitConfigRefused) << false
            << en + "The connection settings were refused. Click Reset connection under "
                    "Account, then connect again."
            << sw + "Mipangilio ya muunganisho imekataliwa. Bonyeza Weka upya muunganisho "
                    "kwenye Akaunti, kisha uunganishe tena.";
        QTest::newRow("WireGuard missing")
            << int(helper::kExitWireGuardMissing) << false
            << en + "WireGuard could not be installed on this computer."
            << sw + "WireGuard haikuweza kusakinishwa kwenye kifaa hiki.";
        QTest::newRow("work failed") << int(helper::kExitWorkFailed) << false
                                     << en + "The VPN could not be changed on this computer. "
                                             "Try again."
                                     << sw + "VPN haikuweza kubadilishwa kwenye kifaa hiki. "
                                             "Jaribu tena.";
        QTest::newRow("elevation failed")
            << int(helper::kExitElevationFailed) << false
            << en + "The VPN helper could not get administrator rights."
            << sw + "Programu saidizi ya VPN haikupata haki za msimamizi.";
        QTest::newRow("DNS unavailable")
            << int(helper::kExitDnsUnavailable) << false
            << en + "The VPN's DNS settings cannot be applied: this computer needs "
                    "systemd-resolved or resolvconf."
            << sw + "Mipangilio ya DNS ya VPN haiwezi kutumika: kifaa hiki kinahitaji "
                    "systemd-resolved au resolvconf.";
        // pkexec 127: nobody could ask for the password, unlike the refusal (126, cancelled).
        QTest::newRow("no authentication agent")
            << int(helper::kExitNotAuthorised) << false
            << en + "No password prompt could be shown (no authentication agent is running), or "
                    "this user may not change the network."
            << sw + "Hakuna dirisha la kuomba nenosiri lililoweza kuonyeshwa (hakuna programu ya "
                    "uthibitishaji inayofanya kazi), au mtumiaji huyu haruhusiwi kubadilisha "
                    "mtandao.";
        QTest::newRow("unknown code") << 1 << false << en + "The VPN helper stopped with code 1."
                                      << sw + "Programu saidizi ya VPN imesimama kwa msimbo 1.";
        QTest::newRow("Windows status")
            << -1073741819 << false << en + "The VPN helper stopped with code -1073741819."
            << sw + "Programu saidizi ya VPN imesimama kwa msimbo -1073741819.";
        QTest::newRow("crash leaving a known code")
            << int(helper::kExitConfigRefused) << true << en + "The VPN helper stopped with code 3."
            << sw + "Programu saidizi ya VPN imesimama kwa msimbo 3.";
    }
    void helperExitCodes() {
        QFETCH(int, code);
        QFETCH(bool, crashed);
        QTEST(shown(code, crashed, "en"), "english");
        QTEST(shown(code, crashed, "sw"), "swahili");
    }

    // The engine's other failures the client can name; one it cannot name shows the system's
    // own text after the lead-in, with no type prefix.
    void otherFailures_data() {
        // The failure is worded here: an exception is no column type.
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("swahili");
        QTest::addColumn<QString>("wantEnglish");
        QTest::addColumn<QString>("wantSwahili");
        using Kind = EngineError::Kind;
        auto row = [](const char* tag, const std::exception& e, const char* english,
                      const char* swahili) {
            QTest::newRow(tag) << failure(QStringLiteral("Lead"), e, in("en"))
                               << failure(QStringLiteral("Lead"), e, in("sw"))
                               << QString::fromUtf8(english) << QString::fromUtf8(swahili);
        };
        row("not started", EngineError(Kind::programNotStarted, "wg: No such file", "wg"),
            "Lead: The program wg could not be started.",
            "Lead: Programu wg haikuweza kuanzishwa.");
        row("timed out", EngineError(Kind::programTimedOut, "sc did not answer", "sc.exe"),
            "Lead: The program sc.exe did not answer in time.",
            "Lead: Programu sc.exe haikujibu kwa wakati.");
        row("no engine", EngineError(Kind::noEngine, "no tunnel engine"),
            "Lead: This computer has no way to run the VPN.",
            "Lead: Kifaa hiki hakina njia ya kuendesha VPN.");
        row("no keys", EngineError(Kind::noKeys, "libsodium could not start"),
            "Lead: The VPN's keys could not be made.",
            "Lead: Funguo za VPN hazikuweza kutengenezwa.");
        row("a detail holding a placeholder is not filled again",
            EngineError(Kind::programNotStarted, "x", "{0}"),
            "Lead: The program {0} could not be started.",
            "Lead: Programu {0} haikuweza kuanzishwa.");
        row("unnamed engine failure", EngineError("write to the pipe failed"),
            "Lead: write to the pipe failed", "Lead: write to the pipe failed");
        row("blank text", EngineError("  "), "Lead", "Lead");
        row("not an engine failure", std::runtime_error("disk full"), "Lead: disk full",
            "Lead: disk full");
    }
    void otherFailures() {
        QFETCH(QString, english);
        QFETCH(QString, swahili);
        QTEST(english, "wantEnglish");
        QTEST(swahili, "wantSwahili");
    }

    // Each platform says what it really does: Windows shows its prompt ("Yes"), Linux asks
    // for the user's password. Every text has its Swahili row.
    void platformWords_data() {
        QTest::addColumn<int>("situation"); // -1: the kill switch
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("linux");
        QTest::newRow("asking") << int(Rights::asking)
                                << "Windows asks for permission to change the network. Choose Yes."
                                << "The system asks for your password to change the network. "
                                   "Enter it to continue.";
        QTest::newRow("connect refused")
            << int(Rights::connectRefused)
            << "Windows did not get permission, so nothing changed. Press Connect again and "
               "choose Yes."
            << "The system did not get your password, so nothing changed. Click Connect again "
               "and enter it.";
        QTest::newRow("disconnect refused")
            << int(Rights::disconnectRefused)
            << "Windows did not get permission, so the VPN is still on."
            << "The system did not get your password, so the VPN is still on.";
        QTest::newRow("sign-out refused")
            << int(Rights::signOutRefused)
            << "Windows did not get permission, so you are still signed in. Try again and choose "
               "Yes."
            << "The system did not get your password, so you are still signed in. Try again and "
               "enter it.";
        QTest::newRow("kill switch")
            << -1
            << "Always on: while TavoVPN is connected, Windows blocks any internet traffic outside "
               "the VPN. The VPN keeps running when you close this window."
            << "Always on: while TavoVPN is connected, this computer sends all its internet "
               "traffic through the VPN. The VPN keeps running when you close this window.";
    }
    void platformWords() {
        QFETCH(int, situation);
        auto text = [situation](Platform platform, const char* language) {
            return situation < 0 ? killSwitch(platform, in(language))
                                 : rights(Rights(situation), platform, in(language));
        };
        QTEST(text(Platform::Windows, "en"), "windows");
        QTEST(text(Platform::Linux, "en"), "linux");
        for (Platform platform : {Platform::Windows, Platform::Linux}) {
            const QString swahili = text(platform, "sw");
            QVERIFY2(swahili != text(platform, "en"), qPrintable(swahili));
            QCOMPARE(swahili.contains(QLatin1String("Windows")), platform == Platform::Windows);
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineTexts)
#include "tst_engine_texts.moc"
