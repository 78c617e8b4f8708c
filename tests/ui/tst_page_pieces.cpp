// What every page shares: pages found by name, and calls where only the latest counts.
#include "ui/page_call.h"
#include "ui/page_index.h"

#include <QFile>
#include <QPointer>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A call that answers `value` (or fails with `error`) after `delay`.
QCoro::Task<int> slowCall(std::chrono::milliseconds delay, int value, QString error = {}) {
    // The coroutine suspends here and control goes back to the caller, so a test can start a
    // second call before the first has answered. Both value and error are taken by value and so
    // stay alive in the coroutine's frame during the delay.
    co_await QCoro::sleepFor(delay);
    if (!error.isEmpty())
        throw ApiException(error, 400);
    co_return value;
}

// A page holding a LatestCall, recording what reached it.
class Page : public QObject {
public:
    // The callback reads busy() at the moment it is told, so busyChanges keeps the order of the
    // states: a call that starts and ends leaves true, false.
    LatestCall call{[this] { busyChanges << call.busy(); }};
    QList<bool> busyChanges;
    QList<QString> outcomes; // "value 7", "error …"

    QCoro::Task<> load(std::chrono::milliseconds delay, int value, QString error = {}) {
        // An empty result means the answer no longer counts. The early return then leaves outcomes
        // alone, which also matters when the page has been deleted, since no member may be touched
        // after that.
        const auto result = co_await call.run(this, slowCall(delay, value, error));
        if (!result)
            co_return;
        outcomes << (result->ok() ? QStringLiteral("value %1").arg(*result->value)
                                  : QStringLiteral("error ") + result->message());
    }
};

} // namespace

class PagePieces : public QObject {
    Q_OBJECT

private slots:
    void pagesAreFoundByName_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"PlansScreen", "RewardsScreen", "ServersScreen", "DevicesScreen", "SupportScreen",
              "TicketView", "NewTicket", "ChatScreen", "ToolsScreen", "ScamCheckScreen",
              "LinkCheckScreen", "SpeedTestScreen", "IpCheckScreen"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void pagesAreFoundByName() {
        QFETCH(QString, name);
        const QUrl url = Pages::urlOf(name);
        // A found name must give a qrc URL whose path ends in the name, as in "/PlansScreen.qml".
        // QFile does not read qrc URLs, so the existence check puts ":" before the path to name
        // the same resource.
        QVERIFY2(url.scheme() == QLatin1String("qrc"), qPrintable(url.toString()));
        QVERIFY(url.path().endsWith(QLatin1Char('/') + name + QStringLiteral(".qml")));
        QVERIFY(QFile::exists(QLatin1Char(':') + url.path()));
    }
    void unknownOrPathLikeNamesFindNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << QStringLiteral("NoSuchScreen");
        QTest::newRow("with its extension") << QStringLiteral("PlansScreen.qml");
        QTest::newRow("with a folder") << QStringLiteral("support/TicketView");
        QTest::newRow("empty") << QString();
    }
    void unknownOrPathLikeNamesFindNothing() {
        QFETCH(QString, name);
        QVERIFY(Pages::urlOf(name).isEmpty());
    }

    void onlyTheLatestCallCounts() {
        Page page;
        // The first call answers after the second: its answer is dropped.
        auto first = page.load(120ms, 1);
        auto second = page.load(20ms, 2);
        QVERIFY(page.call.busy());
        QTRY_COMPARE(page.outcomes, QList<QString>{QStringLiteral("value 2")});
        QVERIFY(!page.call.busy());
        // The first call needs 120 ms, so another 200 ms let its answer arrive before the list is
        // compared again.
        QTest::qWait(200);
        QCOMPARE(page.outcomes, QList<QString>{QStringLiteral("value 2")});
        // Busy once, idle once: the second call does not flicker it.
        QCOMPARE(page.busyChanges, (QList<bool>{true, false}));
    }
    void aServiceErrorIsAnOutcome() {
        Page page;
        // The exception thrown by slowCall comes out of run as a result without a value, so load
        // records its message instead of throwing.
        auto load = page.load(10ms, 0, QStringLiteral("No such device."));
        QTRY_COMPARE(page.outcomes, QList<QString>{QStringLiteral("error No such device.")});
        QVERIFY(!page.call.busy());
    }
    void anErrorOfAnOlderCallIsDroppedToo() {
        Page page;
        auto first = page.load(80ms, 0, QStringLiteral("late failure"));
        auto second = page.load(10ms, 5);
        QTRY_COMPARE(page.outcomes, QList<QString>{QStringLiteral("value 5")});
        // The older call fails after 80 ms, well within this wait.
        QTest::qWait(150);
        QCOMPARE(page.outcomes, QList<QString>{QStringLiteral("value 5")});
    }
    void cancelDropsTheCallUnderWay() {
        Page page;
        auto load = page.load(30ms, 3);
        page.call.cancel();
        QVERIFY(!page.call.busy());
        QTest::qWait(100);
        QVERIFY(page.outcomes.isEmpty());
        QCOMPARE(page.busyChanges, (QList<bool>{true, false}));
    }
    void aPageGoneMeanwhileIsNotTouched() {
        auto* page = new Page;
        QPointer<Page> alive(page);
        auto load = page->load(30ms, 4);
        // The page goes while slowCall still sleeps. Its 30 ms end inside the wait below, so the
        // coroutine resumes with no page left.
        delete page;
        QTest::qWait(100); // under the address sanitizer a touch of the page is a failure
        QVERIFY(!alive);
    }
};

// A core application is enough here: the timers need an event loop, but no window is shown.
QTEST_GUILESS_MAIN(PagePieces)
#include "tst_page_pieces.moc"
