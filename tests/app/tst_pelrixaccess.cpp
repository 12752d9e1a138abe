#include "builtprogram.h"
#include "clientsecretinfo.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "standinprocess.h"
#include "testcertificates.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace PelrixTool;
using namespace Qt::StringLiterals;

namespace {

// A service inside the test that answers every request with a given text,
// for answers that the stand-in never gives.
class ScriptedService : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedService(const QString &answer)
        : mServer(u"scripted"_s, QWebSocketServer::SecureMode)
        , mAnswer(answer)
    {
        mServer.setSslConfiguration(TestCertificates::serverConfiguration());
        connect(&mServer, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = mServer.nextPendingConnection();
            socket->setParent(this);
            connect(socket, &QWebSocket::textMessageReceived, socket,
                    [this, socket](const QString &) { socket->sendTextMessage(mAnswer); });
        });
        mServer.listen(QHostAddress::LocalHost, 6868);
    }

    bool isListening() const { return mServer.isListening(); }

private:
    QWebSocketServer mServer;
    QString mAnswer;
};

} // namespace

class tst_PelrixAccess : public QObject
{
    Q_OBJECT

private slots:
    void session();
    void misbehavingService_data();
    void misbehavingService();
    void renderedAnswers_data();
    void renderedAnswers();
    void nothingListening();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void waitBounds_data();
    void waitBounds();
    void verboseLog_data();
    void verboseLog();

private:
    // Runs the tool and checks what every run shares: a normal end, status 0,
    // nothing on standard error and no credential anywhere.
    static QByteArray runTool(const QStringList &arguments, const QString &tool = Tool);
};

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

void tst_PelrixAccess::misbehavingService_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("output");

    const QByteArray accepted = "192.0.2.10: Address accepted\n";
    QTest::newRow("answer in 7-byte frames") << QStringList{u"--frame-size"_s, u"7"_s} << accepted;
    QTest::newRow("warning first") << QStringList{u"--warning-first"_s} << accepted;
    QTest::newRow("data-stream message first") << QStringList{u"--data-first"_s} << accepted;
    QTest::newRow("text that is not JSON first") << QStringList{u"--garbage-first"_s} << accepted;
    QTest::newRow("answer twice: printed once") << QStringList{u"--answer-twice"_s} << accepted;
    QTest::newRow("everything at once")
            << QStringList{u"--frame-size"_s, u"5"_s, u"--warning-first"_s, u"--data-first"_s, u"--answer-twice"_s}
            << accepted;
    QTest::newRow("closed before the answer") << QStringList{u"--close-before-answer"_s} << CannotConnect;
    QTest::newRow("answer cut off") << QStringList{u"--cut-off-answer"_s} << CannotConnect;
}

void tst_PelrixAccess::misbehavingService()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, output);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QCOMPARE(runTool({u"ip"_s, u"accept"_s, u"192.0.2.10"_s}), output);
}

// Answers the stand-in never gives: how each shape is rendered.
void tst_PelrixAccess::renderedAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("error") << u"{\"id\":120,\"error\":{\"code\":-1,\"message\":\"No way\"}}"_s
                           << QByteArray("Error: No way\n");
    QTest::newRow("error wins over result")
            << u"{\"id\":120,\"error\":{\"message\":\"No way\"},\"result\":{\"command\":\"clear\",\"message\":\"Done\"}}"_s
            << QByteArray("Error: No way\n");
    QTest::newRow("error null") << u"{\"id\":120,\"error\":null}"_s << QByteArray("Error: \n");
    QTest::newRow("error as text") << u"{\"id\":120,\"error\":\"No way\"}"_s << QByteArray("Error: \n");
    QTest::newRow("error message not text") << u"{\"id\":120,\"error\":{\"message\":7}}"_s
                                            << QByteArray("Error: \n");
    QTest::newRow("accept") << u"{\"id\":120,\"result\":{\"command\":\"accept\",\"ipAddress\":\"A\",\"message\":\"M\"}}"_s
                            << QByteArray("A: M\n");
    QTest::newRow("deny without address") << u"{\"id\":120,\"result\":{\"command\":\"deny\",\"message\":\"M\"}}"_s
                                          << QByteArray(": M\n");
    QTest::newRow("list") << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[\"A\",\"B\"]}}"_s
                          << QByteArray("A\nB\n\n");
    QTest::newRow("list with a number") << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[\"A\",5,\"B\"]}}"_s
                                        << QByteArray("A\n\nB\n\n");
    QTest::newRow("list empty") << u"{\"id\":120,\"result\":{\"command\":\"list\",\"data\":[]}}"_s << QByteArray();
    QTest::newRow("list without data") << u"{\"id\":120,\"result\":{\"command\":\"list\"}}"_s << QByteArray();
    QTest::newRow("Accept is rendered by its message")
            << u"{\"id\":120,\"result\":{\"command\":\"Accept\",\"ipAddress\":\"A\",\"message\":\"M\"}}"_s
            << QByteArray("M\n");
    QTest::newRow("clear") << u"{\"id\":120,\"result\":{\"command\":\"clear\",\"message\":\"Gone\"}}"_s
                           << QByteArray("Gone\n");
    QTest::newRow("other command without message") << u"{\"id\":120,\"result\":{\"command\":\"clear\"}}"_s
                                                   << QByteArray();
    QTest::newRow("neither error nor result") << u"{\"id\":120}"_s << QByteArray();
    QTest::newRow("answer with another id of the same type") << u"{\"id\":920,\"result\":{\"message\":\"M\"}}"_s
                                                             << QByteArray("M\n");
    QTest::newRow("text beyond ASCII") << u"{\"id\":120,\"result\":{\"command\":\"clear\",\"message\":\"Gel\u00f6scht \u2713\"}}"_s
                                       << QByteArray("Gel\xc3\xb6scht \xe2\x9c\x93\n");
}

void tst_PelrixAccess::renderedAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, output);

    ScriptedService service(answer);
    QVERIFY(service.isListening());
    QCOMPARE(runTool({u"ip"_s, u"list"_s}), output);
}

void tst_PelrixAccess::nothingListening()
{
    QCOMPARE(runTool({u"ip"_s, u"accept"_s, u"192.0.2.10"_s}), CannotConnect);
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
    QCOMPARE(runTool({u"ip"_s, u"accept"_s, u"192.0.2.10"_s}, ShortWaitTool), output);
}

void tst_PelrixAccess::verboseLog_data()
{
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("beforeRequest");
    QTest::addColumn<QByteArray>("afterRequest");

    QTest::newRow("plain") << QStringList{} << QByteArray() << QByteArray();
    QTest::newRow("warning and data first")
            << QStringList{u"--warning-first"_s, u"--data-first"_s} << QByteArray()
            << QByteArray("[V] onWarning 2 QJsonObject({\"message\":\"Stand-in warning\"})\n"
                          "[V] onData 8 \"{\\\"dev\\\":{\\\"state\\\":\\\"ok\\\"},\\\"sid\\\":\\\"standin\\\"}\"\n");
}

void tst_PelrixAccess::verboseLog()
{
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, beforeRequest);
    QFETCH(QByteArray, afterRequest);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QCOMPARE(runTool({u"ip"_s, u"accept"_s, u"192.0.2.10"_s, u"--verbose"_s}),
             QByteArray("[V] void MorvikWebsocketClient::open()\n"
                        "[V] void MorvikWebsocketClient::initQWebSocket()\n"
                        "[V] WebSocket connected\n")
                     + beforeRequest
                     + "[V] method: \"remoteIp\" 120\n"
                     + afterRequest
                     + "[V] Call webSocket disconnect\n"
                       "[V] WebSocket disconnected\n"
                       "192.0.2.10: Address accepted\n");
}

PELRIX_ISOLATED_TEST_MAIN(tst_PelrixAccess)

#include "tst_pelrixaccess.moc"
