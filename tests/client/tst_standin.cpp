#include "builtprogram.h"
#include "clientsecretinfo.h"
#include "isolation.h"
#include "pelrixsettings.h"
#include "pelrixtool.h"
#include "testcertificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"wss://localhost:%1"_s.arg(PelrixTool::Port);
const QString Endpoint = Service + QLatin1StringView(PELRIX_ENDPOINT_PATH);
const QString AcceptAnswer = QString::fromUtf8(PelrixTool::AcceptAnswer);

QStringList certificateArguments()
{
    return { u"--cert"_s, TestCertificates::path(u"server.pem"_s), u"--key"_s, TestCertificates::path(u"server.key"_s) };
}

// A request text with the credentials of the tool in place of ID and SECRET.
QString withCredentials(QString request)
{
    return request.replace("%ID%"_L1, ClientSecretInfo::clientID()).replace("%SECRET%"_L1, ClientSecretInfo::secretID());
}

QString acceptRequest()
{
    return withCredentials(
        uR"({"id":120,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"%SECRET%","command":"accept","ipAddress":"192.0.2.10"}})"_s);
}

QStringList lines(const QByteArray &output)
{
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

// A test's side of one WebSocket connection: what arrives, frame by frame.
class Peer
{
public:
    Peer()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &message) {
            messages.append(message);
        });
        QObject::connect(&socket, &QWebSocket::textFrameReceived, &socket, [this](const QString &frame, bool) {
            frames.append(frame);
        });
    }

    bool open(const QString &url)
    {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(url));
        return connected.wait(TestIsolation::NetworkTimeoutMs);
    }

    // Sends a request and returns once everything the service sent in
    // response has arrived: a ping behind the request comes back after it.
    bool exchange(const QString &request, bool serviceCloses)
    {
        QSignalSpy pong(&socket, &QWebSocket::pong);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.sendTextMessage(request);
        if (serviceCloses)
            return disconnected.wait(TestIsolation::NetworkTimeoutMs);
        socket.ping();
        return pong.wait(TestIsolation::NetworkTimeoutMs);
    }

    QWebSocket socket;
    QStringList messages;
    QStringList frames;
};

} // namespace

// The stand-in program: its command line, its answers, its misbehaviour and
// its end, as a test or a demonstration starts it.
class tst_Standin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void conversation();
    void finalAllowListOnSignal_data();
    void finalAllowListOnSignal();
    void otherPathsAreRefused_data();
    void otherPathsAreRefused();
    void misbehaviour_data();
    void misbehaviour();
    void framesCutBetweenCharacters_data();
    void framesCutBetweenCharacters();
    void stalledHandshake();
    void benchmarkSetUp();
    void errors_data();
    void errors();

private:
    void start(const QStringList &arguments);
    QStringList stop(int signalNumber = SIGTERM);

    QProcess mProcess;
};

void tst_Standin::start(const QStringList &arguments)
{
    BuiltProgram::prepare(mProcess, u"pelrix-standin"_s, arguments);
    mProcess.start();
    QTRY_VERIFY_WITH_TIMEOUT(mProcess.canReadLine() || mProcess.state() == QProcess::NotRunning, TestIsolation::NetworkTimeoutMs);
    QCOMPARE(mProcess.readLine(), (u"pelrix-standin: listening on "_s + Endpoint + u'\n').toUtf8());
}

// Ends the program with a signal and returns what it printed last.
QStringList tst_Standin::stop(int signalNumber)
{
    ::kill(pid_t(mProcess.processId()), signalNumber);
    if (!mProcess.waitForFinished(TestIsolation::NetworkTimeoutMs))
        return { u"(still running)"_s };
    if (mProcess.exitStatus() != QProcess::NormalExit || mProcess.exitCode() != 0)
        return { u"(exit status %1)"_s.arg(mProcess.exitCode()) };
    return lines(mProcess.readAllStandardOutput());
}

void tst_Standin::cleanup()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished();
    }
}

void tst_Standin::conversation()
{
    struct Step
    {
        const char *name;
        QString request;
        QString answer;
    };
    const QString list = uR"({"id":%1,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"%SECRET%","command":"list"}})"_s;
    const QString command = uR"({"id":%1,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"%SECRET%","command":"%2","ipAddress":"%3"}})"_s;
    const QList<Step> steps = {
        { "list of nothing", list.arg(120),
          uR"({"id":120,"jsonrpc":"2.0","result":{"command":"list","data":[]}})"_s },
        { "accept", command.arg(220).arg(u"accept"_s, u"192.0.2.10"_s),
          uR"({"id":220,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})"_s },
        { "accept IPv6, kept in canonical form", command.arg(320).arg(u"accept"_s, u"2001:DB8:0::1"_s),
          uR"({"id":320,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"2001:db8::1","message":"Address accepted"}})"_s },
        { "accept again", command.arg(420).arg(u"accept"_s, u"192.0.2.10"_s),
          uR"({"id":420,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})"_s },
        { "accept 192.0.2.11", command.arg(520).arg(u"accept"_s, u"192.0.2.11"_s),
          uR"({"id":520,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.11","message":"Address accepted"}})"_s },
        { "list of three", list.arg(620),
          uR"({"id":620,"jsonrpc":"2.0","result":{"command":"list","data":["192.0.2.10","2001:db8::1","192.0.2.11"]}})"_s },
        { "deny", command.arg(720).arg(u"deny"_s, u"2001:db8::1"_s),
          uR"({"id":720,"jsonrpc":"2.0","result":{"command":"deny","ipAddress":"2001:db8::1","message":"Address denied"}})"_s },
        { "list after deny", list.arg(820),
          uR"({"id":820,"jsonrpc":"2.0","result":{"command":"list","data":["192.0.2.10","192.0.2.11"]}})"_s },
        { "command in another letter case", command.arg(920).arg(u"Accept"_s, u"192.0.2.12"_s),
          uR"({"error":{"code":-32602,"message":"Unknown command"},"id":920,"jsonrpc":"2.0"})"_s },
        { "accept without an address",
          uR"({"id":1020,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"%SECRET%","command":"accept"}})"_s,
          uR"({"error":{"code":-32602,"message":"Missing IP address"},"id":1020,"jsonrpc":"2.0"})"_s },
        { "deny a malformed address", command.arg(1120).arg(u"deny"_s, u"192.0.2.300"_s),
          uR"({"error":{"code":-32602,"message":"Invalid IP address"},"id":1120,"jsonrpc":"2.0"})"_s },
        { "wrong secret",
          uR"({"id":1220,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"wrong","command":"clear"}})"_s,
          uR"({"error":{"code":-32001,"message":"Invalid client credentials"},"id":1220,"jsonrpc":"2.0"})"_s },
        { "no credentials", uR"({"id":1320,"jsonrpc":"2.0","method":"remoteIp","params":{"command":"clear"}})"_s,
          uR"({"error":{"code":-32001,"message":"Invalid client credentials"},"id":1320,"jsonrpc":"2.0"})"_s },
        { "unknown method", uR"({"id":1401,"jsonrpc":"2.0","method":"remoteIP","params":{}})"_s,
          uR"({"error":{"code":-32601,"message":"Unknown method"},"id":1401,"jsonrpc":"2.0"})"_s },
        { "not JSON", u"remoteIp accept"_s,
          uR"({"error":{"code":-32700,"message":"Request is not a JSON object"},"id":null,"jsonrpc":"2.0"})"_s },
        { "id of another type", uR"({"id":"abc","jsonrpc":"2.0","method":"other"})"_s,
          uR"({"error":{"code":-32601,"message":"Unknown method"},"id":"abc","jsonrpc":"2.0"})"_s },
        { "clear", withCredentials(uR"({"id":1520,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"%ID%","clientSecret":"%SECRET%","command":"clear","ipAddress":"192.0.2.10"}})"_s),
          uR"({"id":1520,"jsonrpc":"2.0","result":{"command":"clear","message":"Allow-list cleared"}})"_s },
        { "accept after clear", command.arg(1620).arg(u"accept"_s, u"192.0.2.13"_s),
          uR"({"id":1620,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.13","message":"Address accepted"}})"_s },
    };

    start(certificateArguments());
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    for (const Step &step : steps) {
        peer.messages.clear();
        QVERIFY2(peer.exchange(withCredentials(step.request), false), step.name);
        QVERIFY2(peer.messages == QStringList{ step.answer },
                 qPrintable(u"%1: %2"_s.arg(QLatin1StringView(step.name), peer.messages.join(u'|'))));
    }
    QCOMPARE(stop(), QStringList({ u"192.0.2.13"_s }));
}

void tst_Standin::finalAllowListOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void tst_Standin::finalAllowListOnSignal()
{
    QFETCH(int, signalNumber);

    start(certificateArguments() << u"--preload"_s << u"3"_s);
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    QVERIFY(peer.exchange(acceptRequest(), false));
    QCOMPARE(peer.messages, QStringList({ AcceptAnswer }));

    QCOMPARE(stop(signalNumber),
             QStringList({ u"198.18.0.1"_s, u"198.18.0.2"_s, u"198.18.0.3"_s, u"192.0.2.10"_s }));
}

void tst_Standin::otherPathsAreRefused_data()
{
    QTest::addColumn<QString>("url");

    QTest::newRow("root") << Service + u'/';
    QTest::newRow("another access code") << Service + "/com.morvik.0000000000000000000"_L1;
    QTest::newRow("below the endpoint") << Endpoint + "/x"_L1;
}

void tst_Standin::otherPathsAreRefused()
{
    QFETCH(QString, url);

    start(certificateArguments());
    Peer peer;
    QSignalSpy disconnected(&peer.socket, &QWebSocket::disconnected);
    peer.socket.open(QUrl(url));
    QVERIFY(disconnected.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(peer.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(peer.socket.closeReason(), u"Unknown endpoint"_s);
    QVERIFY(peer.messages.isEmpty());
}

void tst_Standin::misbehaviour_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("serviceCloses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("finalList");

    const QString warning = uR"({"warning":{"code":2,"message":"Stand-in warning"}})"_s;
    const QString data = uR"({"dev":{"state":"ok"},"sid":"standin"})"_s;
    const QStringList accepted = { u"192.0.2.10"_s };

    QTest::newRow("none") << QStringList() << false << QStringList{ AcceptAnswer } << accepted;
    QTest::newRow("frame size") << QStringList{ u"--frame-size"_s, u"10"_s } << false
                                << QStringList{ AcceptAnswer } << accepted;
    QTest::newRow("warning first") << QStringList{ u"--warning-first"_s } << false
                                   << QStringList{ warning, AcceptAnswer } << accepted;
    QTest::newRow("data first") << QStringList{ u"--data-first"_s } << false
                                << QStringList{ data, AcceptAnswer } << accepted;
    QTest::newRow("garbage first") << QStringList{ u"--garbage-first"_s } << false
                                   << QStringList{ u"this is not JSON"_s, AcceptAnswer } << accepted;
    QTest::newRow("all three first")
        << QStringList{ u"--warning-first"_s, u"--data-first"_s, u"--garbage-first"_s } << false
        << QStringList{ u"this is not JSON"_s, warning, data, AcceptAnswer } << accepted;
    QTest::newRow("answer twice") << QStringList{ u"--answer-twice"_s } << false
                                  << QStringList{ AcceptAnswer, AcceptAnswer } << accepted;
    QTest::newRow("type code 01") << QStringList{ u"--type-code"_s, u"1"_s } << false
                                  << QStringList{ QString(AcceptAnswer).replace("120"_L1, "101"_L1) } << accepted;
    QTest::newRow("huge answer") << QStringList{ u"--huge-answer"_s, u"100000"_s } << false
                                 << QStringList{ QString(AcceptAnswer).replace(
                                        "\"result\""_L1, "\"padding\":\""_L1 + QString(100000, u'x') + "\",\"result\""_L1) }
                                 << accepted;
    QTest::newRow("close before the answer") << QStringList{ u"--close-before-answer"_s } << true
                                             << QStringList() << QStringList();
    QTest::newRow("cut-off answer") << QStringList{ u"--cut-off-answer"_s } << true
                                    << QStringList{ AcceptAnswer.left(AcceptAnswer.size() / 2) } << accepted;
    QTest::newRow("never answer") << QStringList{ u"--never-answer"_s } << false << QStringList() << QStringList();
}

void tst_Standin::misbehaviour()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, serviceCloses);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, finalList);

    start(certificateArguments() + arguments);
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    QVERIFY(peer.exchange(acceptRequest(), serviceCloses));
    QCOMPARE(peer.messages, messages);

    if (arguments.contains(u"--frame-size"_s)) {
        QVERIFY(peer.frames.size() > 1);
        for (const QString &frame : std::as_const(peer.frames))
            QVERIFY(frame.toUtf8().size() <= 10);
    } else {
        QCOMPARE(peer.frames, peer.messages);
    }
    QCOMPARE(stop(), finalList);
}

void tst_Standin::framesCutBetweenCharacters_data()
{
    QTest::addColumn<int>("frameSize");

    for (const int size : { 1, 2, 3, 4, 7, 64 })
        QTest::addRow("%d bytes", size) << size;
}

// The answer echoes an id of two-, three- and four-byte characters; a frame
// that ended inside one would make the receiver refuse the whole message.
void tst_Standin::framesCutBetweenCharacters()
{
    QFETCH(int, frameSize);

    start(certificateArguments() << u"--frame-size"_s << QString::number(frameSize));
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    const QString id = u"\u00fc\u20ac\U0001F600\u00fcx\u20ac"_s;
    const QJsonObject request{ { "id"_L1, id }, { "jsonrpc"_L1, u"2.0"_s }, { "method"_L1, u"unknown"_s } };
    QVERIFY(peer.exchange(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)), false));

    QCOMPARE(peer.messages.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(peer.messages.at(0).toUtf8()).object().value("id"_L1).toString(), id);
    QCOMPARE(peer.frames.join(QString()), peer.messages.at(0));
    if (peer.frames.size() > 1) {
        for (const QString &frame : std::as_const(peer.frames))
            QVERIFY(frame.toUtf8().size() <= frameSize);
    }
    // Somewhere in the answer a cut between characters fits at most 7 bytes.
    if (frameSize >= 7)
        QVERIFY(peer.frames.size() > 1);
    QCOMPARE(stop(), QStringList());
}

void tst_Standin::stalledHandshake()
{
    start(certificateArguments() << u"--stall-handshake"_s);

    QSslSocket socket;
    QSignalSpy connected(&socket, &QSslSocket::connected);
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    QSignalSpy disconnected(&socket, &QSslSocket::disconnected);
    socket.connectToHostEncrypted(u"localhost"_s, PelrixTool::Port);
    QVERIFY(connected.wait(TestIsolation::NetworkTimeoutMs));

    // The connection ends only with the program, never having been encrypted.
    QCOMPARE(stop(), QStringList());
    QVERIFY(disconnected.count() == 1 || disconnected.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(encrypted.count(), 0);
}

// What the benchmark starts: a preload beyond the IPv4 range goes on in the
// IPv6 one, and requests are carried out whatever credentials they carry.
void tst_Standin::benchmarkSetUp()
{
    start(certificateArguments() << u"--preload"_s << u"131072"_s << u"--any-credentials"_s);
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    QVERIFY(peer.exchange(
        uR"({"id":120,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"x","clientSecret":"y","command":"list"}})"_s,
        false));
    QCOMPARE(peer.messages.size(), 1);
    const QJsonArray data = QJsonDocument::fromJson(peer.messages.constFirst().toUtf8())
                                .object().value("result"_L1).toObject().value("data"_L1).toArray();
    QCOMPARE(data.size(), 131072);
    QCOMPARE(data.at(0).toString(), u"198.18.0.1"_s);
    QCOMPARE(data.at(131069).toString(), u"198.19.255.254"_s);
    QCOMPARE(data.at(131070).toString(), u"2001:2::1"_s);
    QCOMPARE(data.at(131071).toString(), u"2001:2::2"_s);
    QCOMPARE(stop().size(), 131072);
}

void tst_Standin::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("error");

    const QString cert = TestCertificates::path(u"server.pem"_s);
    const QString key = TestCertificates::path(u"server.key"_s);

    QTest::newRow("no key") << QStringList{ u"--cert"_s, cert } << false
                            << u"pelrix-standin: --cert and --key are required\n"_s;
    QTest::newRow("missing certificate") << QStringList{ u"--cert"_s, u"/nonexistent.pem"_s, u"--key"_s, key } << false
                                         << u"pelrix-standin: cannot read a certificate from /nonexistent.pem\n"_s;
    QTest::newRow("key that is no key") << QStringList{ u"--cert"_s, cert, u"--key"_s, cert } << false
                                        << u"pelrix-standin: cannot read a private key from %1\n"_s.arg(cert);
    QTest::newRow("type code out of range") << certificateArguments() + QStringList{ u"--type-code"_s, u"100"_s } << false
                                            << u"pelrix-standin: --type-code takes a whole number from 0 to 99\n"_s;
    QTest::newRow("frame size not a number") << certificateArguments() + QStringList{ u"--frame-size"_s, u"ten"_s } << false
                                             << u"pelrix-standin: --frame-size takes a whole number from 1 to %1\n"_s
                                                    .arg(QWebSocket::maxOutgoingFrameSize());
    QTest::newRow("preload too large") << certificateArguments() + QStringList{ u"--preload"_s, u"1000001"_s } << false
                                       << u"pelrix-standin: --preload takes a whole number from 0 to 1000000\n"_s;
    QTest::newRow("positional argument") << certificateArguments() + QStringList{ u"extra"_s } << false
                                         << u"pelrix-standin: unexpected argument extra\n"_s;
    QTest::newRow("port taken") << certificateArguments() << true
                                << u"pelrix-standin: cannot listen on localhost:6868: The bound address is already in use\n"_s;
}

void tst_Standin::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, portTaken);
    QFETCH(QString, error);

    QTcpServer occupant;
    if (portTaken)
        QVERIFY(occupant.listen(QHostAddress::LocalHost, PelrixTool::Port));

    const BuiltProgram::Result result = BuiltProgram::run(u"pelrix-standin"_s, arguments);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.standardError), error);
    QCOMPARE(result.standardOutput, QByteArray());
}

PELRIX_ISOLATED_TEST_MAIN(tst_Standin)

#include "tst_standin.moc"
