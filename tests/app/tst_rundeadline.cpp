// SPDX-License-Identifier: MIT
#include "errorlines.h"
#include "rundeadline.h"

#include <QTest>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using TimePoint = RunDeadline::TimePoint;

namespace {

constexpr std::chrono::milliseconds Bound = 1000ms;

// The line a decision ends the run with, empty for none.
QString lineOf(const RunDeadline::Decision &decision)
{
    return decision.line ? QString(*decision.line) : QString();
}

// Milliseconds after the start of a run on a clock that moves only when told.
TimePoint at(qint64 ms)
{
    return TimePoint(std::chrono::milliseconds(ms));
}

} // namespace

class tst_RunDeadline : public QObject
{
    Q_OBJECT

private slots:
    void endOfRun_data();
    void endOfRun();
    void firstLookLate_data();
    void firstLookLate();
};

void tst_RunDeadline::endOfRun_data()
{
    QTest::addColumn<qint64>("requestAt");     // -1: never sent
    QTest::addColumn<QList<qint64>>("bytesAt"); // when the service sent bytes
    QTest::addColumn<bool>("trickle");         // bytes at every moment
    QTest::addColumn<qint64>("endsAt");
    QTest::addColumn<QString>("line");

    const QString cannotConnect = ErrorLines::CannotConnect;
    const QString noAnswer = ErrorLines::NoAnswer;
    // The bound is 1 s, the ceiling 4 s.
    QTest::newRow("connect stall") << qint64(-1) << QList<qint64>{} << false << qint64(1000) << cannotConnect;
    QTest::newRow("bytes of the handshake do not delay it")
        << qint64(-1) << QList<qint64>{} << true << qint64(1000) << cannotConnect;
    QTest::newRow("silence after the request") << qint64(600) << QList<qint64>{ 300 } << false << qint64(1600)
                                               << noAnswer;
    QTest::newRow("bytes after the request start the bound anew")
        << qint64(600) << QList<qint64>{ 1200, 1500 } << false << qint64(2500) << noAnswer;
    QTest::newRow("a trickle to the ceiling") << qint64(600) << QList<qint64>{} << true << qint64(4000) << noAnswer;
}

// The timer judges at the bound itself, the watchdog the grace after it: both
// end the run at the same moment of its rule, with the same line.
void tst_RunDeadline::endOfRun()
{
    QFETCH(qint64, requestAt);
    QFETCH(QList<qint64>, bytesAt);
    QFETCH(bool, trickle);
    QFETCH(qint64, endsAt);
    QFETCH(QString, line);

    for (const std::chrono::milliseconds grace : { 0ms, RunDeadline::Grace }) {
        TimePoint now = at(0);
        RunDeadline deadline(
            Bound,
            [&now, &bytesAt, trickle]() -> std::optional<TimePoint> {
                if (trickle)
                    return now - 10ms;
                std::optional<TimePoint> last;
                for (const qint64 ms : bytesAt) {
                    if (at(ms) <= now)
                        last = at(ms);
                }
                return last;
            },
            [&now] { return now; });
        deadline.start();
        if (requestAt >= 0) {
            now = at(requestAt);
            deadline.requestSent();
        }
        const TimePoint end = at(endsAt) + grace;
        now = end - 1ms;
        const RunDeadline::Decision before = deadline.decide(grace);
        QCOMPARE(lineOf(before), QString());
        QVERIFY(before.next == end);
        now = end;
        const RunDeadline::Decision decision = deadline.decide(grace);
        QCOMPARE(lineOf(decision), line);
        QVERIFY(!decision.next);
    }
}

void tst_RunDeadline::firstLookLate_data()
{
    QTest::addColumn<qint64>("requestAt"); // -1: never sent
    QTest::addColumn<QString>("line");

    QTest::newRow("while connecting") << qint64(-1) << QString(ErrorLines::CannotConnect);
    QTest::newRow("while waiting for the answer") << qint64(600) << QString(ErrorLines::NoAnswer);
}

// A run stopped (SIGSTOP) or starved of CPU is first looked at again long
// after its ceiling: its line still names what it was waiting for.
void tst_RunDeadline::firstLookLate()
{
    QFETCH(qint64, requestAt);
    QFETCH(QString, line);

    for (const std::chrono::milliseconds grace : { 0ms, RunDeadline::Grace }) {
        TimePoint now = at(0);
        RunDeadline deadline(Bound, [] { return std::optional<TimePoint>(); }, [&now] { return now; });
        deadline.start();
        if (requestAt >= 0) {
            now = at(requestAt);
            deadline.requestSent();
        }
        now = at(RunDeadline::CeilingFactor * Bound.count() * 3) + grace;
        const RunDeadline::Decision decision = deadline.decide(grace);
        QCOMPARE(lineOf(decision), line);
        QVERIFY(!decision.next);
    }
}

QTEST_APPLESS_MAIN(tst_RunDeadline)

#include "tst_rundeadline.moc"
