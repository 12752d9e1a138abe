#include "builtprogram.h"
#include "isolation.h"
#include "pelrixsettings.h"
#include "rawservice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace RawFrames;

namespace {

const QString Tool = u"pelrixaccess"_s;
// The same tool with a short wait bound, for runs whose timing is the point.
const QString ShortWaitTool = u"pelrixaccess-shortwait"_s;
constexpr qint64 ShortWaitMs = PELRIX_SHORT_WAIT_MS;
// How many bounds a run may last at most, whatever the service sends.
constexpr qint64 CeilingFactor = 4;
constexpr qint64 Cap = PELRIX_MAX_ANSWER_BYTES;
const QStringList Accept = { u"ip"_s, u"accept"_s, u"192.0.2.10"_s };
const QByteArray Accepted = "192.0.2.10: Address accepted\n";
const QByteArray TooLarge = "Error: Answer from Pelrix service is too large.\n";
const QByteArray NoAnswer = "Error: No answer from Pelrix service.\n";
const QByteArray AcceptAnswer =
    R"({"id":120,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})";

// The most memory a run that refuses an over-cap answer may take. Up to the
// cap, the framework keeps the message it is joining and the client its own,
// each as UTF-16 text (two bytes a character) that grows by doubling, so at
// most four bytes each per byte of the cap; or the framework holds one frame
// a little over the cap as it came and as text. Far below what taking all the
// data a service sends would need.
constexpr qint64 OverCapPeakBytes = 8 * Cap + 64 * 1024 * 1024;

// The largest resident size of any child this process has waited for.
qint64 childrenPeakBytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The answer cut into this many frames, each one piece of a delivery.
QList<QByteArray> framePieces(const QByteArray &text, int count)
{
    const qsizetype size = (text.size() + count - 1) / count;
    QList<QByteArray> pieces;
    for (qsizetype start = 0; start < text.size(); start += size)
        pieces.append(frame(start == 0 ? Text : Continuation, text.mid(start, size), start + size >= text.size()));
    return pieces;
}

struct Run
{
    BuiltProgram::Result result;
    qint64 elapsedMs = 0;
};

Run runAgainst(const RawService::Delivery &delivery, const QString &tool)
{
    RawService service(RawService::Accepted, delivery);
    if (!service.isListening())
        return {};
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.result = BuiltProgram::run(tool, Accept);
    run.elapsedMs = timer.elapsed();
    return run;
}

} // namespace

Q_DECLARE_METATYPE(RawService::Delivery)

// Services that send too much, or too slowly: every run ends with one line,
// status 0, nothing on standard error, within its bounds of memory and time.
class tst_HostileService : public QObject
{
    Q_OBJECT

private slots:
    // First: the peak memory of this process's children is checked after
    // each of its rows, and no other run may have set it before.
    void overCap_data();
    void overCap();
    void exactlyTheCap();
    void slowService_data();
    void slowService();

private:
    static void checkResult(const Run &run, const QByteArray &output);
};

void tst_HostileService::checkResult(const Run &run, const QByteArray &output)
{
    QVERIFY(run.result.finished);
    QCOMPARE(run.result.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.result.exitCode, 0);
    QCOMPARE(run.result.standardError, QByteArray());
    QCOMPARE(run.result.standardOutput, output);
}

void tst_HostileService::overCap_data()
{
    QTest::addColumn<RawService::Delivery>("delivery");

    const QByteArray overByOne = hugeAnswer(Cap + 1);
    QTest::newRow("one byte over the cap, one frame") << RawService::Delivery{ { frame(Text, overByOne) } };
    QTest::newRow("one byte over the cap, 64 KiB frames") << RawService::Delivery{ { frames(overByOne, 65536) } };
    QByteArray lastByteOver;
    for (qsizetype start = 0; start < Cap; start += 1024 * 1024)
        lastByteOver += frame(start == 0 ? Text : Continuation, overByOne.mid(start, qMin<qsizetype>(1024 * 1024, Cap - start)), false);
    lastByteOver += frame(Continuation, overByOne.right(1));
    QTest::newRow("one byte over the cap in a last frame of one byte") << RawService::Delivery{ { lastByteOver } };
    // A frame the framework refuses by its announced length alone.
    QTest::newRow("frame of four times the cap announced")
        << RawService::Delivery{ { frameHeader(Fin | Text, quint64(4 * Cap)) + QByteArray(1024 * 1024, 'x') } };
    QTest::newRow("frame of 2^62 bytes announced")
        << RawService::Delivery{ { frameHeader(Fin | Text, quint64(1) << 62) + AcceptAnswer } };
    QTest::newRow("endless continuation frames")
        << RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false),
                                   frame(Continuation, QByteArray(64 * 1024, 'x'), false) },
                                 0, true };
}

void tst_HostileService::overCap()
{
    QFETCH(RawService::Delivery, delivery);

    const Run run = runAgainst(delivery, Tool);
    checkResult(run, TooLarge);
    const qint64 peak = childrenPeakBytes();
    QVERIFY2(peak <= OverCapPeakBytes, qPrintable(u"peak %1 MiB"_s.arg(peak / (1024 * 1024))));
}

// The cap itself is taken, in frames as the service chose them.
void tst_HostileService::exactlyTheCap()
{
    const Run run = runAgainst({ { frames(hugeAnswer(Cap), 1024 * 1024) } }, Tool);
    checkResult(run, Accepted);
}

void tst_HostileService::slowService_data()
{
    QTest::addColumn<RawService::Delivery>("delivery");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("minimumMs");

    const int pause = int(ShortWaitMs / 3);
    // Six frames, a third of the bound apart: the answer takes longer than
    // the bound, and no pause comes near it.
    QTest::newRow("answer in frames slower than the bound")
        << RawService::Delivery{ framePieces(hugeAnswer(600), 6), pause } << Accepted << 5 * ShortWaitMs / 3;
    QTest::newRow("one byte of a message at a time, without end")
        << RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false), frame(Continuation, "x", false) },
                                 pause, true }
        << NoAnswer << CeilingFactor * ShortWaitMs;
    QTest::newRow("warnings without end")
        << RawService::Delivery{ { frame(Text, R"({"warning":{"code":1,"message":"busy"}})") }, pause, true }
        << NoAnswer << CeilingFactor * ShortWaitMs;
}

// Each text frame starts the bound anew, and the ceiling ends the run all
// the same: a slow answer is printed, a trickle ends with the no-answer line.
void tst_HostileService::slowService()
{
    QFETCH(RawService::Delivery, delivery);
    QFETCH(QByteArray, output);
    QFETCH(qint64, minimumMs);

    const Run run = runAgainst(delivery, ShortWaitTool);
    checkResult(run, output);
    QVERIFY2(run.elapsedMs >= minimumMs, qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
}

PELRIX_ISOLATED_TEST_MAIN(tst_HostileService)

#include "tst_hostileservice.moc"
