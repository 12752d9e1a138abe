// SPDX-License-Identifier: MIT
#include "brokenoutput.h"
#include "builtprogram.h"
#include "clientsecretinfo.h"
#include "exitstatus.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "rawservice.h"
#include "standinprocess.h"
#include "websocketframes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace PelrixTool;
using namespace Qt::StringLiterals;

class tst_PelrixAccess : public QObject
{
    Q_OBJECT

private slots:
    void session();
    void documentedOutcomes_data();
    void documentedOutcomes();
    void closedStandardStreams_data();
    void closedStandardStreams();
    void misbehavingService_data();
    void misbehavingService();
    void renderedAnswers_data();
    void renderedAnswers();
    void serviceTextOnTerminal_data();
    void serviceTextOnTerminal();
    void brokenOutput_data();
    void brokenOutput();
    void readerLeavesAfterOneByte();
    void nothingListening();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void waitBounds_data();
    void waitBounds();
    void nameLookupNeverAnswers();
    void verboseLog_data();
    void verboseLog();

private:
    // A service that answers the request with the given text, for answers
    // that the stand-in never gives.
    static RawService::Delivery answerWith(const QString &text);
    // Runs the tool and checks what every run shares: a normal end, status 0,
    // nothing on standard error and no credential anywhere.
    static QByteArray runTool(const QStringList &arguments, const QString &tool = Tool);
    // Runs the tool with childSetUp called in the child before the program
    // starts, while the test's event loop keeps serving it.
    static BuiltProgram::Result runToolInChild(const QStringList &arguments, const std::function<void()> &childSetUp);
};

RawService::Delivery tst_PelrixAccess::answerWith(const QString &text)
{
    return { { WebSocketFrames::frame(WebSocketFrames::Text, text.toUtf8()) } };
}

BuiltProgram::Result tst_PelrixAccess::runToolInChild(const QStringList &arguments,
                                                      const std::function<void()> &childSetUp)
{
    QProcess process;
    BuiltProgram::prepare(process, Tool, arguments);
    process.setChildProcessModifier(childSetUp);
    process.start();
    return BuiltProgram::waitForResult(process, TestIsolation::NetworkTimeoutMs);
}

QByteArray tst_PelrixAccess::runTool(const QStringList &arguments, const QString &tool)
{
    const BuiltProgram::Result run = BuiltProgram::run(tool, arguments);
    [&] {
        verifyQuietEnd(run);
        if (QTest::currentTestFailed())
            return;
        for (const QString &secret : {ClientSecretInfo::clientID(), ClientSecretInfo::secretID()}) {
            QVERIFY(!secret.isEmpty());
            QVERIFY(!run.standardOutput.contains(secret.toUtf8()));
        }
    }();
    return run.standardOutput;
}

// The commands a user runs, one after another against one service.
void tst_PelrixAccess::session()
{
    StandinProcess service;
    QVERIFY(service.isReady());

    const struct
    {
        QStringList arguments;
        QByteArray output;
    } steps[] = {
        {{u"ip"_s, u"list"_s}, ""},
        {{u"ip"_s, u"accept"_s, u"192.0.2.10"_s}, "192.0.2.10: Address accepted\n"},
        {{u"ip"_s, u"accept"_s, u"198.51.100.7"_s}, "198.51.100.7: Address accepted\n"},
        {{u"ip"_s, u"list"_s}, "192.0.2.10\n198.51.100.7\n\n"},
        {{u"ip"_s, u"deny"_s, u"192.0.2.10"_s}, "192.0.2.10: Address denied\n"},
        {{u"ip"_s, u"list"_s}, "198.51.100.7\n\n"},
        {{u"ip"_s, u"clear"_s}, "Allow-list cleared\n"},
        {{u"ip"_s, u"list"_s}, ""},
        {{u"ip"_s, u"accept"_s, u"not-an-address"_s}, "Error: Invalid IP address\n"},
        {{u"ip"_s, u"Accept"_s}, "Error: Unknown command\n"},
        {{u"ip"_s, u"accept"_s, u"203.0.113.5"_s}, "203.0.113.5: Address accepted\n"},
    };
    for (const auto &step : steps) {
        const QByteArray output = runTool(step.arguments);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(output, step.output);
    }
    QCOMPARE(service.stop(), QByteArray("203.0.113.5\n"));
}

// What users and scripts rely on, spelled out here rather than taken from the
// code's own constants: each error line and each exit status.
void tst_PelrixAccess::documentedOutcomes_data()
{
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fullDevice");
    QTest::addColumn<QByteArray>("output"); // not compared where the framework prints its help
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("standardError");

    QTest::newRow("answered") << true << QStringList() << Tool << AcceptCommand << false
                              << QByteArray("192.0.2.10: Address accepted\n") << 0 << QByteArray();
    QTest::newRow("nothing listening") << false << QStringList() << Tool << AcceptCommand << false
                                       << QByteArray("Error: Cannot connect to Pelrix service.\n") << 0
                                       << QByteArray();
    QTest::newRow("no answer") << true << QStringList{u"--never-answer"_s} << ShortWaitTool << AcceptCommand << false
                               << QByteArray("Error: No answer from Pelrix service.\n") << 0 << QByteArray();
    QTest::newRow("answer over the cap")
            << true << QStringList{u"--huge-answer"_s, QString::number(2 * SmallCap)} << SmallCapTool
            << AcceptCommand << false << QByteArray("Error: Answer from Pelrix service is too large.\n") << 0
            << QByteArray();
    QTest::newRow("first word other than ip") << false << QStringList() << Tool << QStringList{u"jp"_s, u"list"_s}
                                              << false << QByteArray() << 1 << QByteArray();
    QTest::newRow("accept without an address") << false << QStringList() << Tool
                                               << QStringList{u"ip"_s, u"accept"_s} << false << QByteArray() << 2
                                               << QByteArray();
    QTest::newRow("output on a full device")
            << true << QStringList() << Tool << AcceptCommand << true << QByteArray() << 3
            << QByteArray("pelrixaccess: cannot write to standard output: No space left on device\n");
}

void tst_PelrixAccess::documentedOutcomes()
{
    QFETCH(bool, serviceRuns);
    QFETCH(QStringList, serviceOptions);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(bool, fullDevice);
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(QByteArray, standardError);

    std::optional<StandinProcess> service;
    if (serviceRuns) {
        service.emplace(serviceOptions);
        QVERIFY(service->isReady());
    }
    QProcess process;
    BuiltProgram::prepare(process, tool, arguments);
    if (fullDevice)
        process.setChildProcessModifier([] { breakStandardOutput(BrokenOutput::FullDevice); });
    process.start();
    const BuiltProgram::Result run = BuiltProgram::waitForResult(process, TestIsolation::NetworkTimeoutMs);
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.standardError, standardError);
    if (status == 0)
        QCOMPARE(run.standardOutput, output);
}

// Started with standard input or standard error closed, as cron and service
// managers may start it, the tool still prints its answer and succeeds.
void tst_PelrixAccess::closedStandardStreams_data()
{
    QTest::addColumn<int>("fd");

    QTest::newRow("standard input closed") << int(STDIN_FILENO);
    QTest::newRow("standard error closed") << int(STDERR_FILENO);
}

void tst_PelrixAccess::closedStandardStreams()
{
    QFETCH(int, fd);

    StandinProcess service;
    QVERIFY(service.isReady());
    const BuiltProgram::Result run = runToolInChild(AcceptCommand, [fd] { ::close(fd); });
    verifyQuietEnd(run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.standardOutput, AcceptedLine);
}

void tst_PelrixAccess::misbehavingService_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("answer in 7-byte frames") << QStringList{u"--frame-size"_s, u"7"_s} << AcceptedLine;
    QTest::newRow("warning first") << QStringList{u"--warning-first"_s} << AcceptedLine;
    QTest::newRow("data-stream message first") << QStringList{u"--data-first"_s} << AcceptedLine;
    QTest::newRow("text that is not JSON first") << QStringList{u"--garbage-first"_s} << AcceptedLine;
    QTest::newRow("answer twice: printed once") << QStringList{u"--answer-twice"_s} << AcceptedLine;
    QTest::newRow("everything at once")
            << QStringList{u"--frame-size"_s, u"5"_s, u"--warning-first"_s, u"--data-first"_s, u"--answer-twice"_s}
            << AcceptedLine;
    QTest::newRow("closed before the answer") << QStringList{u"--close-before-answer"_s} << CannotConnect;
    QTest::newRow("answer cut off") << QStringList{u"--cut-off-answer"_s} << CannotConnect;
}

void tst_PelrixAccess::misbehavingService()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, output);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QCOMPARE(runTool(AcceptCommand), output);
}

// What only a whole run shows: the line break that ends a result, the empty
// line after a list, nothing at all for an empty result, and any answer of
// the request's type taken as its answer. tst_answerrendering has every shape.
void tst_PelrixAccess::renderedAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("error line") << u"{\"id\":120,\"error\":{\"code\":-1,\"message\":\"No way\"}}"_s
                                << QByteArray("Error: No way\n");
    QTest::newRow("list ends with an empty line")
            << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[\"A\",\"B\"]}}"_s
            << QByteArray("A\nB\n\n");
    QTest::newRow("empty list prints nothing") << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[]}}"_s
                                               << QByteArray();
    QTest::newRow("neither error nor result prints nothing") << u"{\"id\":120}"_s << QByteArray();
    QTest::newRow("answer with another id of the same type") << u"{\"id\":920,\"result\":{\"message\":\"M\"}}"_s
                                                             << QByteArray("M\n");
}

void tst_PelrixAccess::renderedAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, output);

    RawService service(RawService::Granted, answerWith(answer));
    QVERIFY(service.isListening());
    QCOMPARE(runTool({u"ip"_s, u"list"_s}), output);
}

// The service's texts reach a terminal without anything that could steer it,
// and a pipe exactly as sent.
void tst_PelrixAccess::serviceTextOnTerminal_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("throughPipe");
    QTest::addColumn<QByteArray>("onTerminal");

    const QByteArray replaced = "\xef\xbf\xbd";
    QTest::newRow("escape sequences in a message")
            << u"{\"id\":120,\"result\":{\"command\":\"clear\",\"message\":\"\\u001b]0;owned\\u0007\\u001b[2Jgone\\nnext\"}}"_s
            << QByteArray("\x1b]0;owned\x07\x1b[2Jgone\nnext\n")
            << replaced + "]0;owned" + replaced + replaced + "[2Jgone\nnext\n";
    QTest::newRow("C1 and bidi controls in an address")
            << u"{\"id\":120,\"result\":{\"command\":\"accept\",\"ipAddress\":\"\\u009b31m\\u202e1.2\\n\",\"message\":\"ok\"}}"_s
            << QByteArray("\xc2\x9b" "31m\xe2\x80\xae" "1.2\n: ok\n")
            << replaced + "31m" + replaced + "1.2" + replaced + ": ok\n";
    QTest::newRow("error message")
            << u"{\"id\":120,\"error\":{\"message\":\"\\u001b[8mhidden\"}}"_s
            << QByteArray("Error: \x1b[8mhidden\n") << "Error: " + replaced + "[8mhidden\n";
    QTest::newRow("list entries")
            << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[\"A\\nB\",\"\\u2066C\"]}}"_s
            << QByteArray("A\nB\n\xe2\x81\xa6" "C\n\n") << "A" + replaced + "B\n" + replaced + "C\n\n";
}

void tst_PelrixAccess::serviceTextOnTerminal()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, throughPipe);
    QFETCH(QByteArray, onTerminal);

    RawService service(RawService::Granted, answerWith(answer));
    QVERIFY(service.isListening());
    QCOMPARE(runTool({u"ip"_s, u"list"_s}), throughPipe);

    // A pseudo-terminal in raw mode, so that its bytes are the tool's.
    termios raw = {};
    cfmakeraw(&raw);
    int terminal = -1;
    int terminalSide = -1;
    QCOMPARE(::openpty(&terminal, &terminalSide, nullptr, &raw, nullptr), 0);
    const auto closeTerminal = qScopeGuard([&] { ::close(terminal); });
    const BuiltProgram::Result run =
            runToolInChild({u"ip"_s, u"list"_s}, [terminalSide] { ::dup2(terminalSide, STDOUT_FILENO); });
    // With the last holder of the terminal side gone, reading gives what the
    // tool wrote and then EIO.
    ::close(terminalSide);
    QByteArray shown;
    char chunk[4096];
    for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, got);
    verifyQuietEnd(run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(shown, onTerminal);
}

// Standard output on which writes fail ends the run with status 3, in a
// normal run and in a verbose one, whose first log line already fails, and
// for the framework's help, version and usage text alike. An output closed
// from the start fails a run that prints nothing, too.
void tst_PelrixAccess::brokenOutput_data()
{
    QTest::addColumn<BrokenOutput>("broken");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardError");

    for (const auto &[broken, name] : BrokenOutputs) {
        const QByteArray failed = failedOutputMessage(broken);
        QTest::addRow("result %s", name) << broken << AcceptCommand << ExitStatus::OutputFailed << failed;
        QTest::addRow("verbose %s", name) << broken << QStringList{u"-V"_s} + AcceptCommand
                                          << ExitStatus::OutputFailed << failed;
        QTest::addRow("version %s", name) << broken << QStringList{u"--version"_s} << ExitStatus::OutputFailed
                                          << failed;
        QTest::addRow("help %s", name) << broken << QStringList{u"--help"_s} << ExitStatus::OutputFailed << failed;
        QTest::addRow("usage text %s", name) << broken << QStringList{u"ip"_s} << ExitStatus::OutputFailed
                                             << failed;
        // The stand-in starts with an empty list.
        const bool closed = broken == BrokenOutput::Closed;
        QTest::addRow("empty result %s", name)
                << broken << QStringList{u"ip"_s, u"list"_s}
                << (closed ? ExitStatus::OutputFailed : ExitStatus::Success) << (closed ? failed : QByteArray());
    }
}

void tst_PelrixAccess::brokenOutput()
{
    QFETCH(BrokenOutput, broken);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardError);

    StandinProcess service;
    QVERIFY(service.isReady());
    const BuiltProgram::Result run = runToolInChild(arguments, [broken] { breakStandardOutput(broken); });
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.standardError, standardError);
    QCOMPARE(run.exitCode, exitCode);
}

// A reader that stops after the first byte stops the tool too, although the
// list is far longer than a pipe holds.
void tst_PelrixAccess::readerLeavesAfterOneByte()
{
    QStringList addresses;
    for (int i = 0; i < 200000; ++i)
        addresses << u"10.%1.%2.%3"_s.arg(i >> 16).arg((i >> 8) & 0xff).arg(i & 0xff);
    RawService service(RawService::Granted, answerWith(u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[\""_s
                                                       + addresses.join(u"\",\""_s) + u"\"]}}"_s));
    QVERIFY(service.isListening());

    QProcess tool;
    BuiltProgram::prepare(tool, Tool, {u"ip"_s, u"list"_s});
    QProcess pipeline;
    pipeline.setProgram(u"bash"_s);
    pipeline.setArguments(QStringList{u"-c"_s, u"\"$@\" | head -c1; exit \"${PIPESTATUS[0]}\""_s, u"bash"_s,
                                      tool.program()}
                          + tool.arguments());
    QSignalSpy finished(&pipeline, &QProcess::finished);
    pipeline.start();
    QVERIFY(finished.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(pipeline.readAllStandardOutput(), QByteArray("1"));
    QCOMPARE(pipeline.readAllStandardError(), QByteArray());
    QCOMPARE(pipeline.exitCode(), ExitStatus::OutputFailed);
}

void tst_PelrixAccess::nothingListening()
{
    QCOMPARE(runTool(AcceptCommand), CannotConnect);
    const QByteArray verbose = runTool({u"-V"_s, u"ip"_s, u"list"_s});
    QCOMPARE(verbose,
             QByteArray("[V] void MorvikWebsocketClient::open()\n"
                        "[V] void MorvikWebsocketClient::initQWebSocket()\n"
                        "[V] WebSocket disconnected\n")
                     + CannotConnect);
}

// A certificate the machine does not trust ends the attempt; the framework's
// TLS warnings show only in verbose mode.
void tst_PelrixAccess::untrustedCertificate_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("quiet") << false;
    QTest::newRow("verbose") << true;
}

void tst_PelrixAccess::untrustedCertificate()
{
    QFETCH(bool, verbose);

    StandinProcess service({}, u"untrusted-server"_s);
    QVERIFY(service.isReady());
    const QByteArray output = runTool(verbose ? QStringList{u"-V"_s, u"ip"_s, u"list"_s} : QStringList{u"ip"_s, u"list"_s});
    QVERIFY2(output.endsWith(CannotConnect), output.constData());
    QCOMPARE(output.count(CannotConnect), 1);
    if (!verbose) {
        QCOMPARE(output, CannotConnect);
        return;
    }
    const QList<QByteArray> lines = output.chopped(1).split('\n');
    for (const QByteArray &line : lines.mid(0, lines.size() - 1))
        QVERIFY2(line.startsWith("[V] "), line.constData());
    QVERIFY(output.contains("[V] SSL Error:  \"The issuer certificate of a locally looked up certificate could not be found\"\n"));
    QVERIFY(!output.contains("WebSocket connected"));
    QVERIFY(!output.contains("method:"));
}

void tst_PelrixAccess::waitBounds_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("handshake never completes") << QStringList{u"--stall-handshake"_s} << CannotConnect;
    QTest::newRow("never answers") << QStringList{u"--never-answer"_s} << NoAnswer;
    QTest::newRow("answer of a type only logged") << QStringList{u"--type-code"_s, u"1"_s} << NoAnswer;
}

void tst_PelrixAccess::waitBounds()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, output);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QCOMPARE(runTool(AcceptCommand, ShortWaitTool), output);
}

// A name lookup of "localhost" that never answers: the run still ends at its
// bound, without waiting for the lookup.
void tst_PelrixAccess::nameLookupNeverAnswers()
{
    // A name server on the private loopback that takes queries and never
    // answers them.
    const int nameServer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(nameServer >= 0);
    const auto closeNameServer = qScopeGuard([nameServer] { ::close(nameServer); });
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(nameServer, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    // Host files without localhost, that send every name to that server and
    // wait long for it; mounted over the machine's only inside this test's
    // mount namespace, and only for this test.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const struct
    {
        const char *path;
        QByteArray content;
    } replacements[] = {
        {"/etc/hosts", "192.0.2.1 elsewhere\n"},
        {"/etc/nsswitch.conf", "hosts: files dns\n"},
        {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n"},
    };
    QStringList mounted;
    const auto unmount = qScopeGuard([&mounted] {
        for (const QString &path : mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    });
    for (const auto &replacement : replacements) {
        const QString path = QString::fromLatin1(replacement.path);
        QFile file(files.filePath(path.section(u'/', -1)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(replacement.content), replacement.content.size());
        file.close();
        QVERIFY2(::mount(QFile::encodeName(file.fileName()).constData(), replacement.path, nullptr, MS_BIND,
                         nullptr) == 0,
                 replacement.path);
        mounted << path;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(runTool({u"ip"_s, u"list"_s}, ShortWaitTool), CannotConnect);
    // Generous: the lookup alone would hold the run for minutes.
    QVERIFY2(elapsed.elapsed() < ShortWaitMs + 10000, QByteArray::number(elapsed.elapsed()));
}

void tst_PelrixAccess::verboseLog_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("afterRequest");

    QTest::newRow("plain") << QStringList{} << QByteArray();
    QTest::newRow("warning and data first")
            << QStringList{u"--warning-first"_s, u"--data-first"_s}
            << QByteArray("[V] onWarning 2 QJsonObject({\"message\":\"Stand-in warning\"})\n"
                          "[V] onData 8 \"{\\\"dev\\\":{\\\"state\\\":\\\"ok\\\"},\\\"sid\\\":\\\"standin\\\"}\"\n");
}

void tst_PelrixAccess::verboseLog()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, afterRequest);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QCOMPARE(runTool(AcceptCommand + QStringList{u"--verbose"_s}),
             QByteArray("[V] void MorvikWebsocketClient::open()\n"
                        "[V] void MorvikWebsocketClient::initQWebSocket()\n"
                        "[V] WebSocket connected\n"
                        "[V] method: \"remoteIp\" 120\n")
                     + afterRequest
                     + "[V] Call webSocket disconnect\n"
                       "[V] WebSocket disconnected\n"
                     + AcceptedLine);
}

PELRIX_ISOLATED_TEST_MAIN(tst_PelrixAccess)

#include "tst_pelrixaccess.moc"
