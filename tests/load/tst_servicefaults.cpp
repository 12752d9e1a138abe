// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "pelrixsettings.h"
#include "rawservice.h"
#include "websocketframes.h"
#include "standinprocess.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

using namespace PelrixTool;
using namespace Qt::StringLiterals;
using namespace WebSocketFrames;

namespace {


// Texts that are no answer to the request, as a careless or hostile service
// might send them: not JSON, JSON of other shapes, answers of types the client
// only logs, broken warnings and data-stream messages.
QByteArray garbageMessages(int count)
{
    const QByteArray texts[] = {
        "", "{", "}", "not JSON", "[1,2,3]", "null", "\"text\"", "{}", "{\"id\":null}", "{\"id\":\"120\"",
        "{\"id\":101}", "{\"id\":106,\"result\":{}}", "{\"id\":107}", "{\"sid\":\"s\"}", "{\"sid\":null,\"mot\":1}",
        "{\"warning\":7}", "{\"warning\":{\"code\":\"x\",\"message\":[1]}}", "{\"sid\":\"s\",\"eq\":{}}",
        QByteArray(5000, '['), QByteArray(3000, '{'), "\xef\xbb\xbf{\"id\":120", "{\"id\":1e400}",
    };
    QByteArray messages;
    for (int i = 0; i < count; ++i)
        messages += frame(Text, texts[i % std::size(texts)]);
    return messages;
}

// A run of the tool started now and followed as it goes.
class ToolRun
{
public:
    ToolRun(const QString &tool, const QStringList &arguments)
    {
        BuiltProgram::prepare(mProcess, tool, arguments);
        QObject::connect(&mProcess, &QProcess::readyReadStandardOutput, &mProcess,
                         [this] { mOutput += mProcess.readAllStandardOutput(); });
        mProcess.start();
        mProcess.closeWriteChannel();
    }

    ~ToolRun()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished();
        }
    }

    const QByteArray &output() const { return mOutput; }
    bool isFinished() const { return mProcess.state() == QProcess::NotRunning; }
    QProcess &process() { return mProcess; }

private:
    QProcess mProcess;
    QByteArray mOutput;
};

} // namespace

class tst_ServiceFaults : public QObject
{
    Q_OBJECT

private slots:
    void rawService_data();
    void rawService();
    void serviceKilled_data();
    void serviceKilled();
};

void tst_ServiceFaults::rawService_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("upgrade");
    QTest::addColumn<QByteArray>("afterRequest");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QByteArray>("output");

    const QByteArray half = AcceptAnswer.left(AcceptAnswer.size() / 2);
    const QByteArray rest = AcceptAnswer.mid(half.size());

    QTest::newRow("upgrade refused") << Tool << int(RawService::Refused) << QByteArray() << false << CannotConnect;
    QTest::newRow("upgrade never answered") << ShortWaitTool << int(RawService::Unanswered) << QByteArray() << false << CannotConnect;
    QTest::newRow("answer in two frames") << Tool << int(RawService::Granted)
                                          << frame(Text, half, false) + frame(Continuation, rest) << false << AcceptedLine;
    QTest::newRow("cut off inside a frame")
            << Tool << int(RawService::Granted) << frameHeader(Fin | Text, quint64(AcceptAnswer.size())) + half << true
            << CannotConnect;
    QTest::newRow("cut off between frames") << Tool << int(RawService::Granted) << frame(Text, half, false) << true
                                            << CannotConnect;
    QTest::newRow("a thousand messages that are no answer, then the answer")
            << Tool << int(RawService::Granted) << garbageMessages(1000) + frame(Text, AcceptAnswer) << false << AcceptedLine;
    QTest::newRow("binary frames, pings and pongs around the answer")
            << Tool << int(RawService::Granted)
            << frame(Binary, "\x00\xff garbage") + frame(Ping, "are you there") + frame(Pong, "unasked")
                       + frame(Text, half, false) + frame(Ping, "between frames") + frame(Continuation, rest)
                       + frame(Binary, AcceptAnswer)
            << false << AcceptedLine;
    QTest::newRow("new message before the last one ended")
            << Tool << int(RawService::Granted) << frame(Text, half, false) + frame(Text, AcceptAnswer) << false
            << CannotConnect;
    QTest::newRow("continuation without a start")
            << Tool << int(RawService::Granted) << frame(Continuation, AcceptAnswer) + frame(Text, AcceptAnswer) << false
            << CannotConnect;
    QTest::newRow("reserved opcode") << Tool << int(RawService::Granted)
                                     << frame(0x3, "?") + frame(Text, AcceptAnswer) << false << CannotConnect;
    QTest::newRow("reserved bits set") << Tool << int(RawService::Granted)
                                       << frame(0x70 | Text, AcceptAnswer) + frame(Text, AcceptAnswer) << false
                                       << CannotConnect;
    QTest::newRow("text that is not UTF-8") << Tool << int(RawService::Granted)
                                            << frame(Text, "{\"id\":120,\xc3\x28}") + frame(Text, AcceptAnswer)
                                            << false << CannotConnect;
    QTest::newRow("control frame in pieces") << Tool << int(RawService::Granted)
                                             << frame(Ping, "x", false) + frame(Text, AcceptAnswer) << false
                                             << CannotConnect;
    QTest::newRow("frame of 2^63 bytes announced")
            << Tool << int(RawService::Granted)
            << frameHeader(Fin | Text, quint64(1) << 63) + AcceptAnswer << false << CannotConnect;
    QTest::newRow("close frame first") << Tool << int(RawService::Granted)
                                       << frame(Close, QByteArray("\x03\xe8", 2)) + frame(Text, AcceptAnswer) << false
                                       << CannotConnect;
    QByteArray noise;
    for (int i = 0; i < 65536; ++i)
        noise += char((i * 7919 + 13) % 251);
    // The cap of the build; a tenth of it under emulation, where moving that
    // much alone may take longer than the tool's wait bound.
    const QByteArray huge = paddedAcceptAnswer(PELRIX_MAX_ANSWER_BYTES / (BuiltProgram::isEmulated() ? 10 : 1));
    QTest::newRow("huge answer") << Tool << int(RawService::Granted) << frame(Text, huge) << false << AcceptedLine;
    QTest::newRow("huge answer in 4 KiB frames") << Tool << int(RawService::Granted) << frames(huge, 4096) << false
                                                 << AcceptedLine;
    QTest::newRow("bytes that are no frames") << Tool << int(RawService::Granted) << noise << false << CannotConnect;
}

// Frames no regular service sends: the run prints the answer when one gets
// through, and otherwise the connection error, never anything else.
void tst_ServiceFaults::rawService()
{
    QFETCH(QString, tool);
    QFETCH(int, upgrade);
    QFETCH(QByteArray, afterRequest);
    QFETCH(bool, hangUp);
    QFETCH(QByteArray, output);

    RawService service(RawService::Upgrade(upgrade), { { afterRequest }, 0, false, hangUp });
    QVERIFY(service.isListening());
    const BuiltProgram::Result run = BuiltProgram::run(tool, AcceptCommand);
    verifyQuietEnd(run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.standardOutput, output);
    if (output != AcceptedLine)
        return;
    // An answer taken, the tool closes the connection with code 1000 and no
    // reason, after the pongs the framework owed.
    QTRY_VERIFY(!service.framesAfterRequest().isEmpty());
    const ClientFrame &last = service.framesAfterRequest().constLast();
    QCOMPARE(last.opcode, quint8(Close));
    QCOMPARE(last.payload, QByteArray("\x03\xe8", 2));
}

void tst_ServiceFaults::serviceKilled_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("reached");

    QTest::newRow("during the handshake") << QStringList{u"--stall-handshake"_s}
                                          << QByteArray("[V] void MorvikWebsocketClient::initQWebSocket()\n");
    QTest::newRow("waiting for the answer") << QStringList{u"--never-answer"_s}
                                            << QByteArray("[V] method: \"remoteIp\" 120\n");
}

// The service dies while runs wait for it. A verbose run shows when it has got
// that far; quiet runs started before it are at that point or short of it,
// and any of them ends with the connection error alone.
void tst_ServiceFaults::serviceKilled()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, reached);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    std::vector<std::unique_ptr<ToolRun>> quietRuns;
    for (int i = 0; i < 3; ++i)
        quietRuns.push_back(std::make_unique<ToolRun>(Tool, AcceptCommand));
    ToolRun verboseRun(Tool, QStringList{u"-V"_s} + AcceptCommand);
    QTRY_VERIFY_WITH_TIMEOUT(verboseRun.output().contains(reached) || verboseRun.isFinished(), 60000);
    QVERIFY2(!verboseRun.isFinished(), verboseRun.output().constData());
    service.kill();

    QTRY_VERIFY_WITH_TIMEOUT(verboseRun.isFinished(), 60000);
    verifyQuietEnd(verboseRun.process());
    if (QTest::currentTestFailed())
        return;
    const QByteArray verbose = verboseRun.output();
    QVERIFY2(verbose.endsWith("\n" + CannotConnect), verbose.constData());
    const QList<QByteArray> logLines = verbose.chopped(CannotConnect.size() + 1).split('\n');
    for (const QByteArray &line : logLines)
        QVERIFY2(line.startsWith("[V] "), verbose.constData());
    for (const auto &run : quietRuns) {
        QTRY_VERIFY_WITH_TIMEOUT(run->isFinished(), 60000);
        verifyQuietEnd(run->process());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run->output(), CannotConnect);
    }
}

PELRIX_ISOLATED_TEST_MAIN(tst_ServiceFaults)

#include "tst_servicefaults.moc"
