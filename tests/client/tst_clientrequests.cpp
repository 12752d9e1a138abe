// SPDX-License-Identifier: MIT
#include "isolation.h"
#include "messagelog.h"
#include "morvikwebsocketclient.h"
#include "requestidtesting.h"
#include "secretwipetesting.h"
#include "standinserver.h"
#include "standintest.h"
#include "streamtype.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QJsonObject listParams()
{
    return QJsonObject{
        { "clientId"_L1, StandinTest::ClientId },
        { "clientSecret"_L1, StandinTest::ClientSecret },
        { "command"_L1, u"list"_s },
    };
}

} // namespace

// What the client puts on the wire, as the service receives it. Each function
// stands alone: the shared client is connected before any of them runs, and a
// function that expects given ids places the request counter itself.
class tst_ClientRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void nothingIsSentWhileDisconnected();
    void requestText_data();
    void requestText();
    void requestTextsAreWiped();

private:
    // Opens the client's connection and waits until it is up.
    static void connectClient(MorvikWebsocketClient &client);

    std::unique_ptr<StandinServer> mStandin;
    std::unique_ptr<MorvikWebsocketClient> mClient;
    std::unique_ptr<QSignalSpy> mReceived;
    std::unique_ptr<MessageLog> mLog;
};

void tst_ClientRequests::connectClient(MorvikWebsocketClient &client)
{
    QSignalSpy status(&client, &MorvikWebsocketClient::isConnectedSocketChanged);
    client.open();
    QVERIFY(status.wait(TestIsolation::NetworkTimeoutMs));
    QVERIFY(client.isConnectedSocket());
}

void tst_ClientRequests::initTestCase()
{
    mStandin = std::make_unique<StandinServer>(StandinTest::standinOptions());
    QVERIFY2(mStandin->listen(), qPrintable(mStandin->errorString()));
    mReceived = std::make_unique<QSignalSpy>(mStandin.get(), &StandinServer::requestReceived);
    mClient = std::make_unique<MorvikWebsocketClient>();
    connectClient(*mClient);
    mLog = std::make_unique<MessageLog>();
}

void tst_ClientRequests::cleanupTestCase()
{
    mLog.reset();
    mClient.reset();
    mReceived.reset();
    mStandin.reset();
}

void tst_ClientRequests::init()
{
    mReceived->clear();
    mLog->clear();
}

void tst_ClientRequests::nothingIsSentWhileDisconnected()
{
    // A client of its own that has never connected, with the counter as at
    // the start of a process.
    MorvikWebsocketClient client;
    setLastRequestIndexForTesting(0);
    QCOMPARE(client.sendTextMessage(listParams(), StreamRemoteIp, u"remoteIp"_s, true), -1);
    QCOMPARE(client.requestDeviceData(u"T"_s, u"S"_s, u"dev"_s, true), -1);
    QVERIFY(mLog->texts().isEmpty());

    connectClient(client);
    if (QTest::currentTestFailed())
        return;
    mLog->clear();

    // The refused sends did not use up a request id.
    QCOMPARE(client.sendTextMessage(listParams(), StreamRemoteIp, u"remoteIp"_s, true), 120);
    QVERIFY(mReceived->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(mReceived->at(0).at(0).toString(),
             uR"({"id":120,"jsonrpc":"2.0","method":"remoteIp","params":{"clientId":"test-client-id","clientSecret":"test-client-secret","command":"list"}})"_s);

    // One info line with the method and the id; no value of the params.
    QCOMPARE(mLog->texts(), QStringList({ uR"(method: "remoteIp" 120)"_s }));
    QCOMPARE(mLog->texts(QtInfoMsg), mLog->texts());
}

void tst_ClientRequests::requestText_data()
{
    QTest::addColumn<QString>("kind");     // "send" or "subscription"
    QTest::addColumn<QString>("method");   // method, or the stream name of a subscription
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<bool>("flag");        // withParams, or subscribe
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QString>("text");     // %1 stands for the id

    const QJsonObject accept{ { "command"_L1, u"accept"_s }, { "ipAddress"_L1, u"192.0.2.10"_s } };

    QTest::newRow("with params")
        << u"send"_s << u"remoteIp"_s << accept << true << int(StreamRemoteIp)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"remoteIp","params":{"command":"accept","ipAddress":"192.0.2.10"}})"_s;
    QTest::newRow("params left out")
        << u"send"_s << u"remoteIp"_s << accept << false << int(StreamRemoteIp)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"remoteIp"})"_s;
    QTest::newRow("empty params")
        << u"send"_s << u"remoteIp"_s << QJsonObject() << true << int(StreamRemoteIp)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"remoteIp","params":{}})"_s;
    QTest::newRow("text that needs escaping")
        << u"send"_s << u"say \"hi\""_s << QJsonObject{ { "x"_L1, u"ä\n"_s } } << true << int(StreamService)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"say \"hi\"","params":{"x":"ä\n"}})"_s;
    QTest::newRow("subscribe dev")
        << u"subscription"_s << u"dev"_s << QJsonObject() << true << int(StreamDev)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"subscribe","params":{"pelrixToken":"T","session":"S","streams":["dev"]}})"_s;
    QTest::newRow("unsubscribe eeg")
        << u"subscription"_s << u"eeg"_s << QJsonObject() << false << int(StreamEq)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"unsubscribe","params":{"pelrixToken":"T","session":"S","streams":["eeg"]}})"_s;
    QTest::newRow("Dev is another stream")
        << u"subscription"_s << u"Dev"_s << QJsonObject() << true << int(StreamEq)
        << uR"({"id":%1,"jsonrpc":"2.0","method":"subscribe","params":{"pelrixToken":"T","session":"S","streams":["Dev"]}})"_s;
}

void tst_ClientRequests::requestText()
{
    QFETCH(QString, kind);
    QFETCH(QString, method);
    QFETCH(QJsonObject, params);
    QFETCH(bool, flag);
    QFETCH(int, typeCode);
    QFETCH(QString, text);

    QVERIFY(mClient->isConnectedSocket());
    const bool isSend = kind == "send"_L1;
    const int id = isSend ? mClient->sendTextMessage(params, typeCode, method, flag)
                          : mClient->requestDeviceData(u"T"_s, u"S"_s, method, flag);
    // Taken before the answer of the service comes in. Subscriptions write
    // nothing to the log.
    const QStringList logged = mLog->texts();
    QCOMPARE(logged, isSend ? QStringList{ u"method: \"%1\" %2"_s.arg(QString(method).replace(u'"', "\\\""_L1)).arg(id) }
                            : QStringList());

    QVERIFY(id > 100);
    QCOMPARE(id % 100, typeCode);
    QVERIFY(mReceived->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(mReceived->at(0).at(0).toString(), text.arg(id));
}

void tst_ClientRequests::requestTextsAreWiped()
{
    // The request carries the credentials: the client overwrites the UTF-8
    // and the UTF-16 text it made of it once the socket has taken the text,
    // and nothing else of its own.
    startRecordingWipesForTesting();
    const int id = mClient->sendTextMessage(listParams(), StreamRemoteIp, u"remoteIp"_s, true);
    const WipedSecrets wiped = takeRecordedWipesForTesting();
    QVERIFY(id > 100);
    QVERIFY(mReceived->wait(TestIsolation::NetworkTimeoutMs));
    const QString sent = mReceived->at(0).at(0).toString();
    QVERIFY(sent.contains(StandinTest::ClientSecret));
    QCOMPARE(wiped.texts, QList<QString>{ sent });
    QCOMPARE(wiped.bytes, QList<QByteArray>{ sent.toUtf8() });
}

PELRIX_ISOLATED_TEST_MAIN(tst_ClientRequests)

#include "tst_clientrequests.moc"
