// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "isolation.h"
#include "messagecost.h"
#include "pelrixtool.h"
#include "pelrixsettings.h"
#include "rawservice.h"
#include "rundeadline.h"
#include "websocketframes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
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

// The tool's own cap, where moving it is quick, and the small cap.
QList<std::pair<QString, qint64>> toolsAndCaps()
{
    QList<std::pair<QString, qint64>> tools = { { SmallCapTool, SmallCap } };
    if (isFast())
        tools.append({ Tool, PELRIX_MAX_ANSWER_BYTES });
    return tools;
}

// How late after its bound or its ceiling a run may end: the grace, whatever
// keeps the tool busy, and up to a second more to start and to be waited for
// on a busy machine, seconds more under emulation.
qint64 endSlackMs()
{
    return RunDeadline::Grace.count() + (BuiltProgram::isEmulated() ? 11000 : 2000);
}

// The most memory a run may take whatever the service sends.
qint64 budgetPeakBytes(qint64 cap)
{
    // Under emulation the peak is the emulator's, with its translated code:
    // about 60 MiB before the tool takes anything.
    const qint64 emulator = BuiltProgram::isEmulated() ? 48 * 1024 * 1024 : 0;
    return MessageCost::budget(cap) + emulator;
}

void verifyPeak(qint64 peakBytes, qint64 cap)
{
    QVERIFY2(peakBytes > 0, "no peak reported");
    const QString peak = u"peak %1 MiB"_s.arg(peakBytes / (1024 * 1024));
    qInfo("%s", qPrintable(peak));
    if (!Sanitized)
        QVERIFY2(peakBytes <= budgetPeakBytes(cap), qPrintable(peak));
}

// A list answer of exactly the given size, its entries each the given JSON
// value; what the tool prints for it.
std::pair<QByteArray, QByteArray> listAnswer(const QByteArray &entry, qint64 size)
{
    const QByteArray start = R"({"id":120,"jsonrpc":"2.0","result":{"command":"list","data":[)";
    const QByteArray end = "]}}";
    QByteArray answer = start + entry;
    answer.reserve(size);
    qint64 count = 1;
    while (answer.size() + 1 + entry.size() + end.size() <= size) {
        answer += ',' + entry;
        ++count;
    }
    answer += QByteArray(size - answer.size() - end.size(), ' ') + end;
    const QByteArray line = entry.startsWith('"') ? entry.mid(1, entry.size() - 2) + '\n' : QByteArray("\n");
    return { answer, line.repeated(count) + '\n' };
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
    qint64 peakBytes = -1; // measured runs only
    int requests = 0;      // what the service received
};

enum class Peak { NotMeasured, Measured };

// What a run under a limit of address space or data prints.
enum LimitOutcome { Listed, Accepted, NoConnection, AnyLine };

// A run of the tool against the service; a measured one goes through
// peakmemory, which reports the peak of that one run.
Run runAgainst(const RawService::Delivery &delivery, const QString &tool, Peak peak = Peak::NotMeasured,
               RawService::Upgrade upgrade = RawService::Granted, const QStringList &wrapper = {})
{
    RawService service(upgrade, delivery);
    QTemporaryDir folder;
    if (!service.isListening() || !folder.isValid())
        return {};
    const QString peakFile = folder.filePath(u"peak"_s);
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.result = peak == Peak::Measured
        ? BuiltProgram::run(u"peakmemory"_s, QStringList{ peakFile } + wrapper + BuiltProgram::command(tool, AcceptCommand))
        : BuiltProgram::run(tool, AcceptCommand);
    run.elapsedMs = timer.elapsed();
    run.requests = service.requests();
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
    void withinBudget_data();
    void withinBudget();
    void serviceSignals_data();
    void serviceSignals();
    void loggingEnvironment_data();
    void loggingEnvironment();
    void verboseToStalledReader();
    void wholeRun_data();
    void wholeRun();
    void processLimits_data();
    void processLimits();
    void addressSpaceWhileWaiting();

private:
    enum OverCap {
        OneFrame,
        SmallFrames,
        LastByteOver,
        HugeFrameAnnounced,
        EndlessFrames,
        NearCapContinuations,
        BinaryOverCap,
    };

    enum Hostile { PingFlood, ArrayEntries, ObjectEntries, StringEntries, CloseTooMuchData, EndlessHeader };

    // What a whole run is sent: only logged messages first, or the answer
    // alone, in one frame or in 256 KiB frames.
    enum Sequence { WarmUp, OneFrame256K, AllInOneFrame };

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

    for (const auto &[tool, cap] : toolsAndCaps()) {
        const QByteArray name = cap == SmallCap ? "small cap" : "cap of the build";
        for (const auto &[kind, description] : std::initializer_list<std::pair<OverCap, const char *>>{
                 { OneFrame, "one byte over, one frame" },
                 { SmallFrames, "one byte over, 64 KiB frames" },
                 { LastByteOver, "one byte over in a last frame of one byte" },
                 { HugeFrameAnnounced, "frame of four times the cap, announced and sent" },
                 { EndlessFrames, "endless continuation frames" },
                 { NearCapContinuations, "a tiny first frame, then continuation frames just under the cap" },
                 { BinaryOverCap, "binary message one byte over, 64 KiB frames" } }) {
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
        return RawService::Delivery{ { frameHeader(Fin | Text, quint64(4 * cap)), QByteArray(64 * 1024, 'x') } }.repeatingLast();
    case EndlessFrames:
        return RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false),
                                       frame(Continuation, QByteArray(64 * 1024, 'x'), false) } }
            .repeatingLast();
    case NearCapContinuations:
        return RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false),
                                       frame(Continuation, QByteArray(cap - 1024, 'x'), false) } }
            .repeatingLast();
    case BinaryOverCap: {
        QByteArray pieces;
        const qsizetype piece = 64 * 1024;
        for (qsizetype start = 0; start <= cap; start += piece)
            pieces += frame(start == 0 ? Binary : Continuation, QByteArray(qMin(piece, cap + 1 - start), 'b'),
                            start + piece > cap);
        return { { pieces + frame(Text, AcceptAnswer) } };
    }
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
    verifyPeak(run.peakBytes, cap);
}

void tst_HostileService::exactlyTheCap_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<qint64>("cap");

    QTest::newRow("small cap") << SmallCapTool << SmallCap;
    if (isFast())
        QTest::newRow("cap of the build") << Tool << qint64(PELRIX_MAX_ANSWER_BYTES);
}

// The cap itself is taken, in frames as the service chose them, within the
// budget: the text is held as it arrives and parsed at once.
void tst_HostileService::exactlyTheCap()
{
    QFETCH(QString, tool);
    QFETCH(qint64, cap);

    const Run run = runAgainst({ { frames(paddedAcceptAnswer(cap), 256 * 1024) } }, tool, Peak::Measured);
    checkResult(run, AcceptedLine);
    verifyPeak(run.peakBytes, cap);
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
        << RawService::Delivery{ framePieces(paddedAcceptAnswer(600), frameCount) }.pausing(pause) << AcceptedLine
        << qint64(frameCount - 1) * pause;
    QTest::newRow("one byte of a message at a time, without end")
        << RawService::Delivery{ { frame(Text, R"({"id":120,"padding":")", false), frame(Continuation, "x", false) } }
               .pausing(pause)
               .repeatingLast()
        << NoAnswer << RunDeadline::CeilingFactor * SmallCapWaitMs;
    QTest::newRow("warnings without end")
        << RawService::Delivery{ { frame(Text, R"({"warning":{"code":1,"message":"busy"}})") } }
               .pausing(pause)
               .repeatingLast()
        << NoAnswer << RunDeadline::CeilingFactor * SmallCapWaitMs;
}

// Any bytes start the bound anew, and the ceiling ends the run all the same:
// a slow answer is printed, a trickle ends with the no-answer line.
void tst_HostileService::slowService()
{
    QFETCH(RawService::Delivery, delivery);
    QFETCH(QByteArray, output);
    QFETCH(qint64, minimumMs);

    const Run run = runAgainst(delivery, SmallCapTool);
    checkResult(run, output);
    QVERIFY2(run.elapsedMs >= minimumMs, qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
}

void tst_HostileService::withinBudget_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("pings without end from a service that never reads") << int(PingFlood) << CannotConnect;
    QTest::newRow("answer at the cap of [0] entries") << int(ArrayEntries) << TooLarge;
    QTest::newRow("answer at the cap of {\"\":0} entries") << int(ObjectEntries) << TooLarge;
    QTest::newRow("answer at the cap of \"a\" entries") << int(StringEntries) << listAnswer(R"("a")", SmallCap).second;
    QTest::newRow("close code 1009 from the service") << int(CloseTooMuchData) << CannotConnect;
    QTest::newRow("upgrade whose header lines never end") << int(EndlessHeader) << CannotConnect;
}

// Whatever the service sends, a run stays within ten times the cap plus
// 48 MiB, and ends in time with its one line.
void tst_HostileService::withinBudget()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, output);

    RawService::Delivery delivery;
    RawService::Upgrade upgrade = RawService::Granted;
    switch (Hostile(kind)) {
    case PingFlood: {
        QByteArray pings;
        for (int i = 0; i < 1000; ++i)
            pings += frame(Ping, QByteArray(125, 'p'));
        delivery = RawService::Delivery{ { pings } }.repeatingLast().notReading();
        break;
    }
    case ArrayEntries:
        delivery = { { frames(listAnswer("[0]", SmallCap).first, 65536) } };
        break;
    case ObjectEntries:
        delivery = { { frames(listAnswer(R"({"":0})", SmallCap).first, 65536) } };
        break;
    case StringEntries:
        delivery = { { frames(listAnswer(R"("a")", SmallCap).first, 65536) } };
        break;
    case CloseTooMuchData:
        delivery = { { frame(Close, QByteArray("\x03\xf1", 2)) } };
        break;
    case EndlessHeader:
        upgrade = RawService::EndlessHeader;
        delivery = RawService::Delivery{ { QByteArray("X-Filler: ").append(QByteArray(1000, 'f')).append("\r\n").repeated(64) } }
                       .repeatingLast();
        break;
    }
    const Run run = runAgainst(delivery, SmallCapTool, Peak::Measured, upgrade);
    checkResult(run, output);
    verifyPeak(run.peakBytes, SmallCap);
    const qint64 slackMs = endSlackMs();
    QVERIFY2(run.elapsedMs <= RunDeadline::CeilingFactor * SmallCapWaitMs + slackMs,
             qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
    if (kind == EndlessHeader)
        QVERIFY2(run.elapsedMs <= SmallCapWaitMs + slackMs, qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
}

void tst_HostileService::serviceSignals_data()
{
    QTest::addColumn<RawService::Delivery>("delivery");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("minimumMs");

    // The bytes of one frame spread over twice the bound, never silent for a
    // fifth of it.
    const int pause = int(SmallCapWaitMs / 5);
    const QByteArray trickled = frame(Text, paddedAcceptAnswer(SmallCap / 2));
    QList<QByteArray> pieces;
    for (qsizetype start = 0; start < trickled.size(); start += trickled.size() / 10 + 1)
        pieces.append(trickled.mid(start, trickled.size() / 10 + 1));
    QTest::newRow("one frame trickling for longer than the bound")
        << RawService::Delivery{ pieces }.pausing(pause) << AcceptedLine << qint64(pieces.size() - 1) * pause;
    QTest::newRow("close code 1009 with the framework's own reason")
        << RawService::Delivery{ { frame(Close, QByteArray("\x03\xf1Maximum framesize exceeded.")) } }
        << CannotConnect << qint64(0);
    // The framework refuses it with the same close, which the client cannot
    // tell from the service's own.
    QTest::newRow("frame of 2^62 bytes announced")
        << RawService::Delivery{ { frameHeader(Fin | Text, quint64(1) << 62) + AcceptAnswer } } << CannotConnect
        << qint64(0);
}

// What the service sends is judged by what the client sees on the wire: any
// bytes end its silence, and its own close is no refusal of the tool's.
void tst_HostileService::serviceSignals()
{
    QFETCH(RawService::Delivery, delivery);
    QFETCH(QByteArray, output);
    QFETCH(qint64, minimumMs);

    const Run run = runAgainst(delivery, SmallCapTool, Peak::Measured);
    checkResult(run, output);
    verifyPeak(run.peakBytes, SmallCap);
    QVERIFY2(run.elapsedMs >= minimumMs, qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
}

void tst_HostileService::loggingEnvironment_data()
{
    QTest::addColumn<QByteArrayList>("variables");
    QTest::addColumn<QByteArray>("configuration");

    QTest::newRow("QT_LOGGING_RULES and QT_MESSAGE_PATTERN")
        << QByteArrayList{ "QT_LOGGING_RULES", "*.debug=true;*.info=true", "QT_MESSAGE_PATTERN",
                           "%{time} %{type} %{function}: %{message}" }
        << QByteArray();
    QTest::newRow("QT_LOGGING_CONF") << QByteArrayList{ "QT_LOGGING_CONF" }
                                     << QByteArray("[Rules]\n*.debug=true\n*.info=true\n");
}

// Logging rules and patterns from the environment change neither what a run
// without -V prints nor what it takes: a warning that fills most of the cap,
// which every debug and info line would quote, then the answer.
void tst_HostileService::loggingEnvironment()
{
    QFETCH(QByteArrayList, variables);
    QFETCH(QByteArray, configuration);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!configuration.isEmpty()) {
        QFile file(folder.filePath(u"qtlogging.ini"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(configuration) == configuration.size());
        variables.append(QFile::encodeName(file.fileName()));
    }
    const QByteArray warning = R"({"warning":{"code":1,"message":")";
    const QByteArray warningEnd = R"("}})";
    RawService service(RawService::Granted,
                       { { frames(warning + QByteArray(SmallCap - 1024 - warning.size() - warningEnd.size(), 'w')
                                      + warningEnd,
                                  256 * 1024)
                           + frame(Text, AcceptAnswer) } });
    QVERIFY(service.isListening());

    // Set for the tool alone: the test's own log would follow them too.
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"QT_LOGGING_RULES"_s, u"QT_MESSAGE_PATTERN"_s, u"QT_LOGGING_CONF"_s })
        plain.remove(name);
    QProcessEnvironment environment = plain;
    for (qsizetype i = 0; i + 1 < variables.size(); i += 2)
        environment.insert(QString::fromUtf8(variables.at(i)), QString::fromUtf8(variables.at(i + 1)));
    const auto measuredRun = [&folder](const QProcessEnvironment &runEnvironment) {
        const QString peakFile = folder.filePath(u"peak"_s);
        QProcess process;
        BuiltProgram::prepare(process, u"peakmemory"_s,
                              QStringList{ peakFile } + BuiltProgram::command(SmallCapTool, AcceptCommand));
        process.setProcessEnvironment(runEnvironment);
        process.start();
        Run run;
        run.result = BuiltProgram::waitForResult(process);
        QFile figure(peakFile);
        if (figure.open(QIODevice::ReadOnly))
            run.peakBytes = figure.readAll().trimmed().toLongLong();
        return run;
    };
    // Two runs of each, side by side, and the lower peak of each: a single
    // run's peak varies by more than a megabyte from one run to the next.
    Run withoutVariables;
    Run run;
    for (int round = 0; round < 2; ++round) {
        const Run plainRun = measuredRun(plain);
        const Run setRun = measuredRun(environment);
        checkResult(plainRun, AcceptedLine);
        checkResult(setRun, AcceptedLine);
        verifyPeak(setRun.peakBytes, SmallCap);
        if (round == 0 || plainRun.peakBytes < withoutVariables.peakBytes)
            withoutVariables = plainRun;
        if (round == 0 || setRun.peakBytes < run.peakBytes)
            run = setRun;
    }
    // Quoting the warning even once would cost its size again as UTF-16, twice
    // its bytes. Under emulation the peak is the emulator's, which grows by
    // about 2 MiB with the variables set even when the tool builds no line:
    // only a native peak shows the tool's own memory that closely.
    const QString peaks = u"peak %1 KiB without the variables, %2 KiB with them"_s
                              .arg(withoutVariables.peakBytes / 1024)
                              .arg(run.peakBytes / 1024);
    qInfo("%s", qPrintable(peaks));
    if (isFast())
        QVERIFY2(run.peakBytes < withoutVariables.peakBytes + 2 * SmallCap, qPrintable(peaks));
}

// With -V and a reader that stops reading, the main thread waits in a write
// of a log line: the run ends all the same, by its bound, without its line.
void tst_HostileService::verboseToStalledReader()
{
    const QByteArray warning = R"({"warning":{"code":1,"message":")" + QByteArray(256 * 1024, 'w') + R"("}})";
    RawService service(RawService::Granted, RawService::Delivery{ { frame(Text, warning) } }.pausing(200).repeatingLast());
    QVERIFY(service.isListening());
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);

    QProcess tool;
    BuiltProgram::prepare(tool, SmallCapTool, QStringList{ u"-V"_s } + AcceptCommand);
    tool.setChildProcessModifier([output = ends[1]] { ::dup2(output, STDOUT_FILENO); });
    QElapsedTimer timer;
    timer.start();
    tool.start();
    ::close(ends[1]);
    const BuiltProgram::Result result = BuiltProgram::waitForResult(tool);
    const qint64 elapsedMs = timer.elapsed();
    QByteArray shown;
    char chunk[65536];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        shown.append(chunk, got);
    ::close(ends[0]);

    verifyQuietEnd(result);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(shown.startsWith("[V] "));
    QVERIFY(!shown.contains("\nError: "));
    QVERIFY2(elapsedMs <= RunDeadline::CeilingFactor * SmallCapWaitMs + endSlackMs(),
             qPrintable(u"ended after %1 ms"_s.arg(elapsedMs)));
}

namespace {

// Addresses as a list answer carries them, the shortest and the longest
// forms.
const QByteArray ShortIPv4 = R"("1.2.3.4")";
const QByteArray LongIPv4 = R"("255.255.255.255")";
const QByteArray LongIPv6 = R"("2001:0db8:85a3:0000:0000:8a2e:0370:7334")";

// A warning of exactly the given size, which the tool only logs.
QByteArray warningOfSize(qint64 size)
{
    const QByteArray start = R"({"warning":{"code":1,"message":")";
    const QByteArray end = R"("}})";
    return start + QByteArray(size - start.size() - end.size(), 'w') + end;
}

// Messages under the cap that a run only logs, as large as a service may
// send them, and then the answer: each message in 256 KiB frames.
QByteArray warmUpThen(const QByteArray &answer, qint64 cap)
{
    QByteArray pieces;
    for (const int sixteenths : { 1, 2, 3, 5, 8, 12, 14, 15 })
        pieces += frames(warningOfSize(cap * sixteenths / 16), 256 * 1024);
    // A list with no id is no answer.
    QByteArray withoutID = listAnswer(R"("10.0.0.1")", cap * 15 / 16).first;
    withoutID.replace(R"("id":120,)", "");
    return pieces + frames(withoutID, 256 * 1024) + frames(answer, 256 * 1024);
}

} // namespace

void tst_HostileService::wholeRun_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("sequence");

    for (const auto &[tool, cap] : toolsAndCaps()) {
        const QByteArray name = cap == SmallCap ? "small cap" : "cap of the build";
        QTest::addRow("%s: logged messages up to the cap, then a list at the cap", name.constData())
            << tool << cap << LongIPv4 << int(WarmUp);
        for (const auto &[entry, form] : std::initializer_list<std::pair<QByteArray, const char *>>{
                 { ShortIPv4, "short IPv4" }, { LongIPv4, "long IPv4" }, { LongIPv6, "long IPv6" } }) {
            QTest::addRow("%s: list at the cap of %s, one frame", name.constData(), form)
                << tool << cap << entry << int(AllInOneFrame);
            QTest::addRow("%s: list at the cap of %s, 256 KiB frames", name.constData(), form)
                << tool << cap << entry << int(OneFrame256K);
        }
    }
}

// However the messages before it went, a list of addresses at the cap is
// printed whole, and the run stays within its budget.
void tst_HostileService::wholeRun()
{
    QFETCH(QString, tool);
    QFETCH(qint64, cap);
    QFETCH(QByteArray, entry);
    QFETCH(int, sequence);

    RawService::Delivery delivery;
    QByteArray output;
    {
        auto [answer, printed] = listAnswer(entry, cap);
        output = std::move(printed);
        switch (Sequence(sequence)) {
        case WarmUp:
            delivery = { { warmUpThen(answer, cap) } };
            break;
        case OneFrame256K:
            delivery = { { frames(answer, 256 * 1024) } };
            break;
        case AllInOneFrame:
            delivery = { { frame(Text, answer) } };
            break;
        }
    }
    const Run run = runAgainst(delivery, tool, Peak::Measured);
    checkResult(run, output);
    verifyPeak(run.peakBytes, cap);
}

void tst_HostileService::processLimits_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<qint64>("limitMiB");
    QTest::addColumn<bool>("inOneFrame");
    QTest::addColumn<int>("outcome");

    const qint64 cap = PELRIX_MAX_ANSWER_BYTES;
    // From about the least a run gets going in up to the budget, and then
    // room for the answer beyond what a run holds when it connects. Up to
    // about 100 MiB of address space, or 32 MiB of data, there is not even
    // room for a connection.
    const qint64 roomMiB = MessageCost::roomNeeded(cap) / (1024 * 1024) + 128;
    const qint64 budgetMiB = MessageCost::budget(cap) / (1024 * 1024);
    const std::initializer_list<std::tuple<const char *, QList<qint64>, QList<qint64>>> limits = {
        { "--as", { 68, 72, 80, 88, 96 }, { 128, 160, budgetMiB } },
        { "--data", { 12, 16, 24, 32 }, { 64, 128, budgetMiB } },
    };
    for (const auto &[option, withoutRoom, withSomeRoom] : limits) {
        for (const bool inOneFrame : { true, false }) {
            const char *framing = inOneFrame ? "one frame" : "256 KiB frames";
            const auto rows = { std::pair(withoutRoom, NoConnection), std::pair(withSomeRoom, AnyLine) };
            for (const auto &[sizes, outcome] : rows) {
                for (const qint64 size : sizes)
                    QTest::addRow("%s=%lld MiB, %s", option, size, framing)
                        << QString::fromLatin1(option) << size << inOneFrame << int(outcome);
            }
            QTest::addRow("%s with room for the answer, %s", option, framing)
                << QString::fromLatin1(option) << roomMiB << inOneFrame << int(Listed);
        }
        // The least room a connection takes still takes a short answer.
        QTest::addRow("%s=%lld MiB, a short answer", option, withSomeRoom.first())
            << QString::fromLatin1(option) << withSomeRoom.first() << true << int(Accepted);
    }
}

// Under a limit of address space or data the run lowers its own cap to what
// fits before it takes an answer, so that nothing meets a failed allocation:
// it prints the list at the cap when there is room for it, and otherwise one
// of its lines, never ending by a signal. Where not even a connection fits,
// it sends nothing.
void tst_HostileService::processLimits()
{
    QFETCH(QString, option);
    QFETCH(qint64, limitMiB);
    QFETCH(bool, inOneFrame);
    QFETCH(int, outcome);
    // Under emulation the limit would be the emulator's, which reserves the
    // whole address space of the program it runs.
    if (!isFast())
        QSKIP("the tool's own limits are tried only where it runs natively");

    const qint64 cap = PELRIX_MAX_ANSWER_BYTES;
    auto [answer, list] = LimitOutcome(outcome) == Accepted ? std::pair(AcceptAnswer, AcceptedLine)
                                                            : listAnswer(ShortIPv4, cap);
    const RawService::Delivery delivery{ { inOneFrame ? frame(Text, answer) : frames(answer, 256 * 1024) } };
    answer.clear();
    const Run run = runAgainst(delivery, Tool, Peak::Measured, RawService::Granted,
                               { u"prlimit"_s, u"%1=%2"_s.arg(option).arg(limitMiB * 1024 * 1024) });
    // The range begins where the program and its libraries can be loaded at
    // all, which depends on the framework's version.
    if (run.result.exitCode == 127 && run.result.standardOutput.isEmpty())
        QSKIP("the program cannot be loaded in this little");
    verifyQuietEnd(run.result);
    if (QTest::currentTestFailed())
        return;
    const QByteArray &output = run.result.standardOutput;
    switch (LimitOutcome(outcome)) {
    case Listed:
    case Accepted:
        QVERIFY2(output == list, output.left(200).constData());
        break;
    case NoConnection:
        QCOMPARE(output, CannotConnect);
        // At once: no bound of the run is waited for.
        QVERIFY2(run.elapsedMs <= endSlackMs(), qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
        break;
    case AnyLine:
        QVERIFY2(output == list || output == TooLarge || output == CannotConnect, output.left(200).constData());
        break;
    }
    // The connection line only ever comes of having no room to connect.
    QCOMPARE(run.requests == 0, output == CannotConnect);
    QVERIFY2(run.elapsedMs <= PELRIX_WAIT_TIMEOUT_MS + endSlackMs(),
             qPrintable(u"ended after %1 ms"_s.arg(run.elapsedMs)));
    verifyPeak(run.peakBytes, cap);
}

// Every thread of a run shares the one allocator arena: the name lookup's
// thread and the watchdog would otherwise each reserve 64 MiB of address
// space, which a limit of address space counts. Sampled while the run waits
// for its answer and takes it.
void tst_HostileService::addressSpaceWhileWaiting()
{
    if (!isFast())
        QSKIP("the tool's own address space is measured only where it runs natively");
    RawService service(RawService::Granted,
                       RawService::Delivery{ { frame(Ping, "p"), frame(Text, AcceptAnswer) } }.pausing(500));
    QVERIFY(service.isListening());

    QProcess tool;
    BuiltProgram::prepare(tool, SmallCapTool, AcceptCommand);
    tool.start();
    QVERIFY(tool.waitForStarted());
    QFile status(u"/proc/%1/status"_s.arg(tool.processId()));
    qint64 peakKiB = 0;
    while (tool.state() != QProcess::NotRunning) {
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmPeak:"))
                    peakKiB = std::max(peakKiB, line.mid(7).replace("kB", "").trimmed().toLongLong());
            }
            status.close();
        }
        QTest::qWait(20);
    }
    verifyQuietEnd(tool);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool.readAllStandardOutput(), AcceptedLine);
    // About 70 MiB on amd64, more with a newer framework.
    const QString peak = u"address space at most %1 MiB"_s.arg(peakKiB / 1024);
    qInfo("%s", qPrintable(peak));
    QVERIFY2(peakKiB > 0 && peakKiB < 128 * 1024, qPrintable(peak));
}

PELRIX_ISOLATED_TEST_MAIN(tst_HostileService)

#include "tst_hostileservice.moc"
