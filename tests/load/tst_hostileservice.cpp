#include "builtprogram.h"
#include "commandhandler.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "pelrixsettings.h"
#include "rawservice.h"
#include "websocketframes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace PelrixTool;
using namespace Qt::StringLiterals;
using namespace WebSocketFrames;

namespace {

// A sanitized build's programs keep freed memory aside and map shadow memory:
// their peak says nothing of the tool's own, and they move data slowly.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Where moving the tool's own cap takes only moments.
bool isFast()
{
    return !BuiltProgram::isEmulated() && !Sanitized;
}
const QByteArray TooLarge = "Error: Answer from Pelrix service is too large.\n";

// The most memory a run that refuses an over-cap answer may take. Up to the
// cap, the framework keeps the message it is joining and the client its own,
// each as UTF-16 text (two bytes a character) that grows by doubling, so at
// most four bytes each per byte of the cap; or the framework holds one frame
// a little over the cap as it came and as text. Far below what taking all the
// data a service sends would need.
qint64 overCapPeakBytes(qint64 cap)
{
    // Under emulation the peak is the emulator's, with its translated code.
    const qint64 base = BuiltProgram::isEmulated() ? 256 : 96;
    return 8 * cap + base * 1024 * 1024;
}

// The largest resident size of any child this process has waited for. A
// child starts as a copy of this process, so its size then counts too.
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
    qint64 peakBytes = -1; // measured runs only
};

enum class Peak { NotMeasured, Measured };

// A run of the tool against the service; a measured one goes through
// peakmemory, which reports the peak of that one run.
Run runAgainst(const RawService::Delivery &delivery, const QString &tool, Peak peak = Peak::NotMeasured)
{
    RawService service(RawService::Granted, delivery);
    QTemporaryDir folder;
    if (!service.isListening() || !folder.isValid())
        return {};
    const QString peakFile = folder.filePath(u"peak"_s);
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.result = peak == Peak::Measured
        ? BuiltProgram::run(u"peakmemory"_s, QStringList{ peakFile } + BuiltProgram::command(tool, AcceptCommand))
        : BuiltProgram::run(tool, AcceptCommand);
    run.elapsedMs = timer.elapsed();
    QFile figure(peakFile);
    if (peak == Peak::Measured && figure.open(QIODevice::ReadOnly))
        run.peakBytes = figure.readAll().trimmed().toLongLong();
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
    void overCap_data();
    void overCap();
    void exactlyTheCap_data();
    void exactlyTheCap();
    void slowService_data();
    void slowService();

private:
    enum OverCap { OneFrame, SmallFrames, LastByteOver, HugeFrameAnnounced, EnormousFrameAnnounced, EndlessFrames };

    static RawService::Delivery overCapDelivery(OverCap kind, qint64 cap);
    static void checkResult(const Run &run, const QByteArray &output);
};

void tst_HostileService::checkResult(const Run &run, const QByteArray &output)
{
    verifyQuietEnd(run.result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result.standardOutput, output);
}

void tst_HostileService::overCap_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("kind");

    // The tool's own cap too, where moving it is quick.
    QList<std::pair<QString, qint64>> tools = { { SmallCapTool, SmallCap } };
    if (isFast())
        tools.append({ Tool, PELRIX_MAX_ANSWER_BYTES });
    for (const auto &[tool, cap] : tools) {
        const QByteArray name = cap == SmallCap ? "small cap" : "cap of the build";
        for (const auto &[kind, description] : std::initializer_list<std::pair<OverCap, const char *>>{
                 { OneFrame, "one byte over, one frame" },
                 { SmallFrames, "one byte over, 64 KiB frames" },
                 { LastByteOver, "one byte over in a last frame of one byte" },
                 { HugeFrameAnnounced, "frame of four times the cap announced" },
                 { EnormousFrameAnnounced, "frame of 2^62 bytes announced" },
                 { EndlessFrames, "endless continuation frames" } }) {
            QTest::addRow("%s: %s", name.constData(), description) << tool << cap << int(kind);
        }
    }
}

// What the service sends, made only when the row runs: every run's peak
// counts the test's own size when it started the run.
RawService::Delivery tst_HostileService::overCapDelivery(OverCap kind, qint64 cap)
{
    const QByteArray overByOne = paddedAcceptAnswer(cap + 1);
    switch (kind) {
    case OneFrame:
        return { { frame(Text, overByOne) } };
    case SmallFrames:
        return { { frames(overByOne, 65536) } };
    case LastByteOver: {
        QByteArray pieces;
        const qsizetype piece = 256 * 1024;
        for (qsizetype start = 0; start < cap; start += piece)
            pieces += frame(start == 0 ? Text : Continuation, overByOne.mid(start, qMin(piece, cap - start)), false);
        return { { pieces + frame(Continuation, overByOne.right(1)) } };
    }
    case HugeFrameAnnounced:
        // The framework refuses it by its announced length alone.
        return { { frameHeader(Fin | Text, quint64(4 * cap)) + QByteArray(1024 * 1024, 'x') } };
    case EnormousFrameAnnounced:
        return { { frameHeader(Fin | Text, quint64(1) << 62) + AcceptAnswer } };
    case EndlessFrames:
        return { { frame(Text, R"({"id":120,"padding":")", false), frame(Continuation, QByteArray(64 * 1024, 'x'), false) },
                 0, true };
    }
    return {};
}

void tst_HostileService::overCap()
{
    QFETCH(QString, tool);
    QFETCH(qint64, cap);
    QFETCH(int, kind);

    const Run run = runAgainst(overCapDelivery(OverCap(kind), cap), tool, Peak::Measured);
    checkResult(run, TooLarge);
    QVERIFY2(run.peakBytes > 0, "no peak reported");
    const QString peak = u"peak %1 MiB"_s.arg(run.peakBytes / (1024 * 1024));
    qInfo("%s", qPrintable(peak));
    if (!Sanitized)
        QVERIFY2(run.peakBytes <= overCapPeakBytes(cap), qPrintable(peak));
}

void tst_HostileService::exactlyTheCap_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<qint64>("cap");

    QTest::newRow("small cap") << SmallCapTool << SmallCap;
    if (isFast())
        QTest::newRow("cap of the build") << Tool << qint64(PELRIX_MAX_ANSWER_BYTES);
}

// The cap itself is taken, in frames as the service chose them.
void tst_HostileService::exactlyTheCap()
{
    QFETCH(QString, tool);
    QFETCH(qint64, cap);

    const Run run = runAgainst({ { frames(paddedAcceptAnswer(cap), 256 * 1024) } }, tool);
    checkResult(run, AcceptedLine);
}

void tst_HostileService::slowService_data()
{
    QTest::addColumn<RawService::Delivery>("delivery");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("minimumMs");

    // Frames at most a third of the bound apart, and less than the 5 s for
    // which the framework waits on a message it has begun before it drops
    // the connection: enough of them that the answer takes longer than the
    // bound, while no pause comes near it.
    const int pause = int(std::min<qint64>(SmallCapWaitMs / 3, 4000));
    const int frameCount = int(SmallCapWaitMs / pause) + 3;
    QTest::newRow("answer in frames slower than the bound")
        << RawService::Delivery{ framePieces(paddedAcceptAnswer(600), frameCount), pause } << AcceptedLine
        << qint64(frameCount - 1) * pause;
    QTest::newRow("one byte of a message at a time, without end")
        << RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false), frame(Continuation, "x", false) },
                                 pause, true }
        << NoAnswer << CommandHandler::CeilingFactor * SmallCapWaitMs;
    QTest::newRow("warnings without end")
        << RawService::Delivery{ { frame(Text, R"({"warning":{"code":1,"message":"busy"}})") }, pause, true }
        << NoAnswer << CommandHandler::CeilingFactor * SmallCapWaitMs;
}

// Each text frame starts the bound anew, and the ceiling ends the run all
// the same: a slow answer is printed, a trickle ends with the no-answer line.
void tst_HostileService::slowService()
{
    QFETCH(RawService::Delivery, delivery);
    QFETCH(QByteArray, output);
    QFETCH(qint64, minimumMs);

    const Run run = runAgainst(delivery, SmallCapTool);
    checkResult(run, output);
    QVERIFY2(run.elapsedMs >= minimumMs, qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
}

PELRIX_ISOLATED_TEST_MAIN(tst_HostileService)

#include "tst_hostileservice.moc"
