// SPDX-License-Identifier: MIT
#include "isolation.h"
#include "messagelog.h"
#include "morvikwebsocketclient.h"
#include "securetransport.h"
#include "standinserver.h"
#include "standintest.h"
#include "streamtype.h"
#include "testcertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslError>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::StringLiterals;
using StandinTest::standinOptions;

namespace {

const QString OpenLine = u"void MorvikWebsocketClient::open()"_s;
const QString InitLine = u"void MorvikWebsocketClient::initQWebSocket()"_s;
const QString ConnectedLine = u"WebSocket connected"_s;
const QString DisconnectedLine = u"WebSocket disconnected"_s;

QJsonObject acceptParams()
{
    return QJsonObject{
        { "clientId"_L1, StandinTest::ClientId },
        { "clientSecret"_L1, StandinTest::ClientSecret },
        { "command"_L1, u"accept"_s },
        { "ipAddress"_L1, u"192.0.2.10"_s },
    };
}

QString acceptAnswer(int id)
{
    return uR"({"id":%1,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})"_s
        .arg(id);
}

} // namespace

// The client against the stand-in service over real TLS, in a network of the
// test's own. The test CA reaches the client only through the system trust
// directory, as it does for the tool.
class tst_ClientConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingListening();
    void untrustedCertificate();
    void requestAndAnswerOverTls();
    void answerInSeveralFramesIsDispatchedOnce();
    void serviceEndsTheConnectionInsteadOfAnswering_data();
    void serviceEndsTheConnectionInsteadOfAnswering();
    void eachOpenUsesANewSocket();
    void timeoutCheckServiceStartsANewAttempt_data();
    void timeoutCheckServiceStartsANewAttempt();
    void timeoutCheckServiceWhileConnectedDoesNothing();
    void secureTransportOfAnOpenedSocket();

private:
    StandinServer *startStandin(const StandinOptions &options);
    void openAndWaitUntilConnected();

    std::unique_ptr<MessageLog> mLog;
    std::unique_ptr<MorvikWebsocketClient> mClient;
    std::unique_ptr<QSignalSpy> mStatus;
    std::unique_ptr<StandinServer> mStandin;
};

void tst_ClientConnection::init()
{
    mLog = std::make_unique<MessageLog>();
    mClient = std::make_unique<MorvikWebsocketClient>();
    mStatus = std::make_unique<QSignalSpy>(mClient.get(), &MorvikWebsocketClient::isConnectedSocketChanged);
}

void tst_ClientConnection::cleanup()
{
    mStatus.reset();
    mClient.reset();
    mStandin.reset();
    mLog.reset();
}

StandinServer *tst_ClientConnection::startStandin(const StandinOptions &options)
{
    mStandin = std::make_unique<StandinServer>(options);
    if (!mStandin->listen())
        qFatal("stand-in service: %s", qPrintable(mStandin->errorString()));
    return mStandin.get();
}

void tst_ClientConnection::openAndWaitUntilConnected()
{
    mClient->open();
    QVERIFY(mStatus->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(mStatus->constLast(), QVariantList{ true });
    QVERIFY(mClient->isConnectedSocket());
}

void tst_ClientConnection::nothingListening()
{
    mClient->open();
    QVERIFY(mStatus->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(*mStatus, QList<QVariantList>({ { false } }));
    QCOMPARE(mLog->texts(), QStringList({ OpenLine, InitLine, DisconnectedLine }));
}

void tst_ClientConnection::untrustedCertificate()
{
    startStandin(standinOptions(u"untrusted-server"_s));

    mClient->open();
    QVERIFY(mStatus->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(*mStatus, QList<QVariantList>({ { false } }));

    // One line per error the default verification finds, then the end.
    const QList<QSslError> errors = QSslCertificate::verify(
        QSslCertificate::fromPath(TestCertificates::path(u"untrusted-server.pem"_s)), u"localhost"_s);
    QVERIFY(!errors.isEmpty());
    QStringList expected = { OpenLine, InitLine };
    for (const QSslError &error : errors)
        expected << u"SSL Error:  \"%1\""_s.arg(error.errorString());
    expected << DisconnectedLine;
    QCOMPARE(mLog->texts(), expected);
}

void tst_ClientConnection::requestAndAnswerOverTls()
{
    StandinServer *standin = startStandin(standinOptions());
    QSignalSpy events(mClient.get(), &MorvikWebsocketClient::socketUpdateNewEvent);

    openAndWaitUntilConnected();
    QCOMPARE(mLog->texts(), QStringList({ OpenLine, InitLine, ConnectedLine }));

    const int id = mClient->sendTextMessage(acceptParams(), StreamRemoteIp, u"remoteIp"_s, true);
    QCOMPARE(id % 100, int(StreamRemoteIp));
    QVERIFY(events.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(events, QList<QVariantList>({ { acceptAnswer(id), id } }));
    QCOMPARE(standin->allowList(), QStringList({ u"192.0.2.10"_s }));

    mLog->clear();
    mClient->closeSocket();
    QTRY_COMPARE_WITH_TIMEOUT(mStatus->count(), 2, TestIsolation::NetworkTimeoutMs);
    QCOMPARE(mStatus->constLast(), QVariantList{ false });
    QCOMPARE(mLog->texts(), QStringList({ u"Call webSocket disconnect"_s, DisconnectedLine }));
    QTRY_COMPARE_WITH_TIMEOUT(standin->connectionCount(), 0, TestIsolation::NetworkTimeoutMs);
}

void tst_ClientConnection::answerInSeveralFramesIsDispatchedOnce()
{
    StandinOptions options = standinOptions();
    options.frameSize = 16;
    startStandin(options);
    QSignalSpy events(mClient.get(), &MorvikWebsocketClient::socketUpdateNewEvent);
    openAndWaitUntilConnected();

    const int id = mClient->sendTextMessage(acceptParams(), StreamRemoteIp, u"remoteIp"_s, true);
    QVERIFY(events.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(events, QList<QVariantList>({ { acceptAnswer(id), id } }));
    QVERIFY(acceptAnswer(id).size() > 5 * options.frameSize);
    QCOMPARE(mLog->texts(QtDebugMsg), QStringList({ OpenLine, InitLine, ConnectedLine }));
}

void tst_ClientConnection::serviceEndsTheConnectionInsteadOfAnswering_data()
{
    QTest::addColumn<bool>("cutOff");

    QTest::newRow("closes before the answer") << false;
    QTest::newRow("closes after half an answer") << true;
}

void tst_ClientConnection::serviceEndsTheConnectionInsteadOfAnswering()
{
    QFETCH(bool, cutOff);

    StandinOptions options = standinOptions();
    options.closeBeforeAnswer = !cutOff;
    options.cutOffAnswer = cutOff;
    startStandin(options);
    QSignalSpy events(mClient.get(), &MorvikWebsocketClient::socketUpdateNewEvent);
    openAndWaitUntilConnected();
    mLog->clear();

    const int id = mClient->sendTextMessage(acceptParams(), StreamRemoteIp, u"remoteIp"_s, true);
    QVERIFY(mStatus->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(mStatus->constLast(), QVariantList{ false });
    QVERIFY(!mClient->isConnectedSocket());
    QCOMPARE(events.count(), 0);

    QStringList expected;
    if (cutOff) {
        const QString half = acceptAnswer(id).left(acceptAnswer(id).size() / 2);
        expected << u"Message Error Received: \"%1\""_s.arg(QString(half).replace(u'"', "\\\""_L1));
    }
    expected << DisconnectedLine;
    QCOMPARE(mLog->texts(QtDebugMsg), expected);
}

void tst_ClientConnection::eachOpenUsesANewSocket()
{
    StandinServer *standin = startStandin(standinOptions());
    QSignalSpy events(mClient.get(), &MorvikWebsocketClient::socketUpdateNewEvent);
    openAndWaitUntilConnected();
    QTRY_COMPARE_WITH_TIMEOUT(standin->connectionCount(), 1, TestIsolation::NetworkTimeoutMs);
    mLog->clear();

    // The open connection ends with its socket and reports that end, so
    // nothing is sent before the new socket is connected.
    mClient->open();
    QCOMPARE(*mStatus, QList<QVariantList>({ { true }, { false } }));
    QVERIFY(!mClient->isConnectedSocket());
    QCOMPARE(mClient->sendTextMessage(acceptParams(), StreamRemoteIp, u"remoteIp"_s, true), -1);

    QVERIFY(mStatus->wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(mStatus->constLast(), QVariantList{ true });
    QCOMPARE(mLog->texts(), QStringList({ OpenLine, InitLine, DisconnectedLine, ConnectedLine }));
    QTRY_COMPARE_WITH_TIMEOUT(standin->connectionCount(), 1, TestIsolation::NetworkTimeoutMs);

    const int id = mClient->sendTextMessage(acceptParams(), StreamRemoteIp, u"remoteIp"_s, true);
    QVERIFY(events.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(events, QList<QVariantList>({ { acceptAnswer(id), id } }));
}

void tst_ClientConnection::timeoutCheckServiceStartsANewAttempt_data()
{
    QTest::addColumn<bool>("openFirst");

    QTest::newRow("before any open") << false;
    QTest::newRow("while an attempt is pending") << true;
}

void tst_ClientConnection::timeoutCheckServiceStartsANewAttempt()
{
    QFETCH(bool, openFirst);

    // A service that takes connections and never completes the handshake
    // keeps every attempt pending.
    StandinOptions options = standinOptions();
    options.stallHandshake = true;
    StandinServer *standin = startStandin(options);

    QStringList expected;
    if (openFirst) {
        mClient->open();
        expected << OpenLine << InitLine;
        QTRY_COMPARE_WITH_TIMEOUT(standin->connectionCount(), 1, TestIsolation::NetworkTimeoutMs);
    }
    QVERIFY(QMetaObject::invokeMethod(mClient.get(), "timeoutCheckService"));
    expected << u"call pelrix service"_s;
    // Closing abandons the pending attempt.
    if (openFirst)
        expected << DisconnectedLine;
    QCOMPARE(mLog->texts(), expected);

    // A second later a new attempt starts, and stays pending as well.
    expected << OpenLine << InitLine;
    QTRY_COMPARE_WITH_TIMEOUT(mLog->texts(), expected, TestIsolation::NetworkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(standin->connectionCount(), 1, TestIsolation::NetworkTimeoutMs);
    QCOMPARE(*mStatus, openFirst ? QList<QVariantList>({ { false } }) : QList<QVariantList>());
}

void tst_ClientConnection::timeoutCheckServiceWhileConnectedDoesNothing()
{
    startStandin(standinOptions());
    openAndWaitUntilConnected();
    mLog->clear();

    QVERIFY(QMetaObject::invokeMethod(mClient.get(), "timeoutCheckService"));
    QVERIFY(mLog->texts().isEmpty());
    QVERIFY(mClient->isConnectedSocket());
}

// The framework's socket carries its connection over a secure socket of its
// own, where what is unsent and how full the read buffer is can be seen and
// where a piece of a frame is told of: the day that changes, this fails.
void tst_ClientConnection::secureTransportOfAnOpenedSocket()
{
    StandinOptions options = standinOptions();
    options.hugeAnswer = 1024 * 1024;
    startStandin(options);
    QWebSocket socket;
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    socket.open(QUrl(mClient->serverUrl()));
    SecureTransport transport(&socket);
    QVERIFY(transport.isAttached());
    QSignalSpy received(&transport, &SecureTransport::received);
    QVERIFY(connected.wait(TestIsolation::NetworkTimeoutMs));
    QCOMPARE(transport.unsentBytes(), 0);

    // The answer is far longer than what the socket may now hold.
    socket.setReadBufferSize(64 * 1024);
    const QJsonObject request{ { "id"_L1, 120 }, { "jsonrpc"_L1, u"2.0"_s }, { "method"_L1, u"remoteIp"_s },
                               { "params"_L1, acceptParams() } };
    const QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    socket.sendTextMessage(text);
    QVERIFY(transport.unsentBytes() >= text.size());
    QVERIFY(!transport.isReadBufferFull());

    QVERIFY(received.wait(TestIsolation::NetworkTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(transport.isReadBufferFull(), TestIsolation::NetworkTimeoutMs);
    QCOMPARE(messages.count(), 0);
}

PELRIX_ISOLATED_TEST_MAIN(tst_ClientConnection)

#include "tst_clientconnection.moc"
