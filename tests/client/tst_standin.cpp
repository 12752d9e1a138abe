// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "clientsecretinfo.h"
#include "isolation.h"
#include "morvikcrypt.h"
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
#include <QTemporaryDir>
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

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A "remoteIp" request text with the given credentials (the tool's unless
// named) among its params, written as JSON, so that every character of the
// credentials arrives as it is.
QString remoteIp(int id, QJsonObject params, const QString &clientId = ClientSecretInfo::clientID(),
                 const QString &clientSecret = ClientSecretInfo::secretID())
{
    params.insert("clientId"_L1, clientId);
    params.insert("clientSecret"_L1, clientSecret);
    return compact(QJsonObject{
        { "id"_L1, id }, { "jsonrpc"_L1, u"2.0"_s }, { "method"_L1, u"remoteIp"_s }, { "params"_L1, params } });
}

QString command(int id, const QString &word, const QString &address)
{
    return remoteIp(id, QJsonObject{ { "command"_L1, word }, { "ipAddress"_L1, address } });
}

QString acceptRequest()
{
    return command(120, u"accept"_s, u"192.0.2.10"_s);
}

// A service's settings in a file, as a provisioned build is given them, with
// credentials that JSON has to escape.
struct ServiceSettings
{
    QString accessCode;
    QString clientId;
    QString clientSecret;

    QString endpoint() const { return Service + QLatin1StringView(PELRIX_ENDPOINT_PREFIX) + accessCode; }

    // The secret's text is enciphered under textKey when one is given.
    bool write(const QString &fileName, unsigned long long idKey, unsigned long long secretKey,
               unsigned long long textKey = 0) const
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        MorvikCrypt idCrypt(idKey);
        MorvikCrypt secretCrypt(textKey ? textKey : secretKey);
        idCrypt.setIntegrityMode(MorvikCrypt::IntegritySha1);
        secretCrypt.setIntegrityMode(MorvikCrypt::IntegritySha1);
        const QString text = uR"(# A comment
set(PELRIX_ACCESS_CODE "%1" CACHE STRING "")
set(PELRIX_CLIENT_ID_KEY "0x%2" CACHE STRING "")
set(PELRIX_CLIENT_ID_TEXT "%3" CACHE STRING "")
  set (PELRIX_CLIENT_SECRET_KEY %4 CACHE STRING "Key of the client secret")
set(PELRIX_CLIENT_SECRET_TEXT "%5" CACHE STRING "")
set(PELRIX_WAIT_TIMEOUT_MS "5000" CACHE STRING "")
)"_s.arg(accessCode, QString::number(idKey, 16), idCrypt.encryptToString(clientId),
         QString::number(secretKey), secretCrypt.encryptToString(clientSecret));
        return file.write(text.toUtf8()) == text.toUtf8().size();
    }
};

const ServiceSettings Provisioned{ u"0123456789abcdef012"_s, u"id \"\u00e4\u00f6\u00fc\""_s,
                                   u"s\\e\"cr\u00e9t \u00df\u0142\u4e2d"_s };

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
    void initTestCase();
    void cleanup();

    void conversation();
    void settingsFile();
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
    void start(const QStringList &arguments, const QString &endpoint = Endpoint);
    QStringList stop(int signalNumber = SIGTERM);
    QString file(const QString &name) const { return mFiles.filePath(name); }

    QProcess mProcess;
    QTemporaryDir mFiles;
};

void tst_Standin::start(const QStringList &arguments, const QString &endpoint)
{
    BuiltProgram::prepare(mProcess, u"pelrix-standin"_s, arguments);
    mProcess.start();
    QTRY_VERIFY_WITH_TIMEOUT(mProcess.canReadLine() || mProcess.state() == QProcess::NotRunning, TestIsolation::NetworkTimeoutMs);
    QCOMPARE(mProcess.readLine(), (u"pelrix-standin: listening on "_s + endpoint + u'\n').toUtf8());
}

// Settings files for the tests of --settings: a good one, and ones whose
// credential text does not decipher or whose key is no number.
void tst_Standin::initTestCase()
{
    QVERIFY(mFiles.isValid());
    QVERIFY(Provisioned.write(file(u"provisioned.cmake"_s), 0x1234abcdULL, 9876543210ULL));
    QVERIFY(Provisioned.write(file(u"wrong-key.cmake"_s), 0x1234abcdULL, 9876543210ULL, 9876543211ULL));
    QFile noNumber(file(u"no-number.cmake"_s));
    QVERIFY(noNumber.open(QIODevice::WriteOnly));
    noNumber.write("set(PELRIX_CLIENT_ID_KEY \"0x12g4\" CACHE STRING \"\")\n");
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
    const auto list = [](int id) { return remoteIp(id, QJsonObject{ { "command"_L1, u"list"_s } }); };
    const QList<Step> steps = {
        { "list of nothing", list(120),
          uR"({"id":120,"jsonrpc":"2.0","result":{"command":"list","data":[]}})"_s },
        { "accept", command(220, u"accept"_s, u"192.0.2.10"_s),
          uR"({"id":220,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})"_s },
        { "accept IPv6, kept in canonical form", command(320, u"accept"_s, u"2001:DB8:0::1"_s),
          uR"({"id":320,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"2001:db8::1","message":"Address accepted"}})"_s },
        { "accept again", command(420, u"accept"_s, u"192.0.2.10"_s),
          uR"({"id":420,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})"_s },
        { "accept 192.0.2.11", command(520, u"accept"_s, u"192.0.2.11"_s),
          uR"({"id":520,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.11","message":"Address accepted"}})"_s },
        { "list of three", list(620),
          uR"({"id":620,"jsonrpc":"2.0","result":{"command":"list","data":["192.0.2.10","2001:db8::1","192.0.2.11"]}})"_s },
        { "deny", command(720, u"deny"_s, u"2001:db8::1"_s),
          uR"({"id":720,"jsonrpc":"2.0","result":{"command":"deny","ipAddress":"2001:db8::1","message":"Address denied"}})"_s },
        { "list after deny", list(820),
          uR"({"id":820,"jsonrpc":"2.0","result":{"command":"list","data":["192.0.2.10","192.0.2.11"]}})"_s },
        { "command in another letter case", command(920, u"Accept"_s, u"192.0.2.12"_s),
          uR"({"error":{"code":-32602,"message":"Unknown command"},"id":920,"jsonrpc":"2.0"})"_s },
        { "accept without an address", remoteIp(1020, QJsonObject{ { "command"_L1, u"accept"_s } }),
          uR"({"error":{"code":-32602,"message":"Missing IP address"},"id":1020,"jsonrpc":"2.0"})"_s },
        { "deny a malformed address", command(1120, u"deny"_s, u"192.0.2.300"_s),
          uR"({"error":{"code":-32602,"message":"Invalid IP address"},"id":1120,"jsonrpc":"2.0"})"_s },
        { "wrong secret", remoteIp(1220, QJsonObject{ { "command"_L1, u"clear"_s } }, ClientSecretInfo::clientID(), u"wrong"_s),
          uR"({"error":{"code":-32001,"message":"Invalid client credentials"},"id":1220,"jsonrpc":"2.0"})"_s },
        { "no credentials", uR"({"id":1320,"jsonrpc":"2.0","method":"remoteIp","params":{"command":"clear"}})"_s,
          uR"({"error":{"code":-32001,"message":"Invalid client credentials"},"id":1320,"jsonrpc":"2.0"})"_s },
        { "unknown method", uR"({"id":1401,"jsonrpc":"2.0","method":"remoteIP","params":{}})"_s,
          uR"({"error":{"code":-32601,"message":"Unknown method"},"id":1401,"jsonrpc":"2.0"})"_s },
        { "not JSON", u"remoteIp accept"_s,
          uR"({"error":{"code":-32700,"message":"Request is not a JSON object"},"id":null,"jsonrpc":"2.0"})"_s },
        { "id of another type", uR"({"id":"abc","jsonrpc":"2.0","method":"other"})"_s,
          uR"({"error":{"code":-32601,"message":"Unknown method"},"id":"abc","jsonrpc":"2.0"})"_s },
        { "clear", command(1520, u"clear"_s, u"192.0.2.10"_s),
          uR"({"id":1520,"jsonrpc":"2.0","result":{"command":"clear","message":"Allow-list cleared"}})"_s },
        { "accept after clear", command(1620, u"accept"_s, u"192.0.2.13"_s),
          uR"({"id":1620,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.13","message":"Address accepted"}})"_s },
    };

    start(certificateArguments());
    Peer peer;
    QVERIFY(peer.open(Endpoint));
    for (const Step &step : steps) {
        peer.messages.clear();
        QVERIFY2(peer.exchange(step.request, false), step.name);
        QVERIFY2(peer.messages == QStringList{ step.answer },
                 qPrintable(u"%1: %2"_s.arg(QLatin1StringView(step.name), peer.messages.join(u'|'))));
    }
    QCOMPARE(stop(), QStringList({ u"192.0.2.13"_s }));
}

// With a provisioned build's settings file the service answers at that
// build's endpoint, to that build's credentials only.
void tst_Standin::settingsFile()
{
    start(certificateArguments() << u"--settings"_s << file(u"provisioned.cmake"_s), Provisioned.endpoint());
    Peer peer;
    QVERIFY(peer.open(Provisioned.endpoint()));
    const QJsonObject accept{ { "command"_L1, u"accept"_s }, { "ipAddress"_L1, u"192.0.2.10"_s } };
    QVERIFY(peer.exchange(remoteIp(120, accept, Provisioned.clientId, Provisioned.clientSecret), false));
    QVERIFY(peer.exchange(remoteIp(220, accept), false));
    QCOMPARE(peer.messages,
             QStringList({ AcceptAnswer,
                           uR"({"error":{"code":-32001,"message":"Invalid client credentials"},"id":220,"jsonrpc":"2.0"})"_s }));

    Peer defaultEndpoint;
    QSignalSpy disconnected(&defaultEndpoint.socket, &QWebSocket::disconnected);
    defaultEndpoint.socket.open(QUrl(Endpoint));
    QVERIFY(disconnected.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(defaultEndpoint.socket.closeReason(), u"Unknown endpoint"_s);
    QCOMPARE(stop(), QStringList({ u"192.0.2.10"_s }));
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
    QTest::newRow("settings file missing") << certificateArguments() + QStringList{ u"--settings"_s, u"/nonexistent.cmake"_s }
                                           << false << u"pelrix-standin: cannot read the settings file /nonexistent.cmake\n"_s;
    QTest::newRow("settings text under another key")
        << certificateArguments() + QStringList{ u"--settings"_s, file(u"wrong-key.cmake"_s) } << false
        << u"pelrix-standin: %1: PELRIX_CLIENT_SECRET_TEXT does not decipher under PELRIX_CLIENT_SECRET_KEY\n"_s
               .arg(file(u"wrong-key.cmake"_s));
    QTest::newRow("settings key no number")
        << certificateArguments() + QStringList{ u"--settings"_s, file(u"no-number.cmake"_s) } << false
        << u"pelrix-standin: %1: PELRIX_CLIENT_ID_KEY must be an unsigned 64-bit number, decimal or 0x-hexadecimal\n"_s
               .arg(file(u"no-number.cmake"_s));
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
