// SPDX-License-Identifier: MIT
#include "messagelog.h"
#include "morvikwebsocketclient.h"
#include "pelrixsettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslError>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// The client without a network: its state, its notifications and the
// dispatch of received messages, driven through its slots by name as the
// framework drives them.
class tst_ClientDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void metaObjectMethods_data();
    void metaObjectMethods();
    void freshClient();
    void setServerDomain_data();
    void setServerDomain();
    void connectedAndDisconnectedNotifications();
    void closingWhileNotConnectedDoesNothing();
    void sslErrorsAreLoggedInOrder();

    void dispatch_data();
    void dispatch();
    void framesAreJoinedAndDispatchedOnce();
    void wholeMessageSlotOnlyLogs();
    void disconnectionDropsAPartialMessage();
    void exceptionFromAReceiverIsCaught();
    void receiverTakesInTheNextMessage();
    void messageObjectOfTheDispatchedText();
    void answerCap_data();
    void answerCap();
    void answerCapOfTheBuild();

private:
    void frame(const QString &text, bool isLastFrame);
    void dropConnection();

    MorvikWebsocketClient *mClient = nullptr;
    MessageLog *mLog = nullptr;
};

void tst_ClientDispatch::init()
{
    mLog = new MessageLog;
    mClient = new MorvikWebsocketClient;
}

void tst_ClientDispatch::cleanup()
{
    delete mClient;
    mClient = nullptr;
    delete mLog;
    mLog = nullptr;
}

// As the framework does: every frame of a text message reaches the client
// through its frame slot, and nothing else does.
void tst_ClientDispatch::frame(const QString &text, bool isLastFrame)
{
    QVERIFY(QMetaObject::invokeMethod(mClient, "onTextFrameReceived", Q_ARG(QString, text), Q_ARG(bool, isLastFrame)));
}

void tst_ClientDispatch::dropConnection()
{
    QVERIFY(QMetaObject::invokeMethod(mClient, "onDisconnected"));
}

void tst_ClientDispatch::metaObjectMethods_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("methodType");
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QList<QByteArray>>("parameterNames");

    const int signal = QMetaMethod::Signal;
    const int slot = QMetaMethod::Slot;
    const int invokable = QMetaMethod::Method;
    const int isPublic = QMetaMethod::Public;
    const int isPrivate = QMetaMethod::Private;
    const struct
    {
        int methodType;
        int access;
        const char *signature;
        QList<QByteArray> parameterNames;
    } methods[] = {
        { signal, isPublic, "socketUpdateNewEvent(QString,int)", { "message", "requestID" } },
        { signal, isPublic, "socketUpdateNewData(QString,int)", { "message", "dataType" } },
        { signal, isPublic, "socketUpdateNewWarning(int,QJsonObject)", { "code", "content" } },
        { signal, isPublic, "isConnectedSocketChanged(bool)", { "sIsConnected" } },
        { signal, isPublic, "hostsFileNotGood()", {} },
        { signal, isPublic, "connectToRemotePelrixFailed(QString)", { "message" } },
        { signal, isPublic, "serverDomainChanged(QString)", { "serverDomain" } },
        { slot, isPrivate, "initQWebSocket()", {} },
        { slot, isPrivate, "onConnected()", {} },
        { slot, isPrivate, "onDisconnected()", {} },
        { slot, isPrivate, "onSslErrors(QList<QSslError>)", { "errors" } },
        { slot, isPrivate, "onTextMessageReceived(QString)", { "message" } },
        { slot, isPrivate, "onTextFrameReceived(QString,bool)", { "message", "isLastFrame" } },
        { slot, isPrivate, "timeoutCheckService()", {} },
        { invokable, isPublic, "open()", {} },
        { invokable, isPublic, "restart()", {} },
        { invokable, isPublic, "getServerDomain()", {} },
        { invokable, isPublic, "setServerDomain(QString)", { "domain" } },
    };
    int index = 0;
    for (const auto &method : methods) {
        QTest::addRow("%d %s", index, method.signature)
            << index << method.methodType << method.access << QByteArray(method.signature) << method.parameterNames;
        ++index;
    }
}

// Hosts reach the client by name and by index: the methods, their order,
// their access and their parameter names are part of its interface.
void tst_ClientDispatch::metaObjectMethods()
{
    QFETCH(int, index);
    QFETCH(int, methodType);
    QFETCH(int, access);
    QFETCH(QByteArray, signature);
    QFETCH(QList<QByteArray>, parameterNames);

    const QMetaObject &meta = MorvikWebsocketClient::staticMetaObject;
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 18);
    const QMetaMethod method = meta.method(meta.methodOffset() + index);
    QCOMPARE(method.methodSignature(), signature);
    QCOMPARE(int(method.methodType()), methodType);
    QCOMPARE(int(method.access()), access);
    QCOMPARE(method.parameterNames(), parameterNames);
}

void tst_ClientDispatch::freshClient()
{
    QVERIFY(!mClient->isConnectedSocket());
    QCOMPARE(mClient->property("isConnectedSocket").toBool(), false);
    QCOMPARE(mClient->getServerDomain(), u"localhost"_s);
    QCOMPARE(mClient->serverUrl(), u"wss://localhost:6868"_s + QLatin1StringView(PELRIX_ENDPOINT_PATH));
    QVERIFY(mClient->isHostsFileGood());
    QVERIFY(mLog->texts().isEmpty());

    MorvikWebsocketClient *instance = MorvikWebsocketClient::instance();
    QVERIFY(instance);
    QVERIFY(instance != mClient);
    QCOMPARE(MorvikWebsocketClient::instance(), instance);
}

void tst_ClientDispatch::setServerDomain_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("changes");

    QTest::newRow("the default") << u"localhost"_s << false;
    QTest::newRow("an address") << u"127.0.0.1"_s << true;
    QTest::newRow("another letter case") << u"LOCALHOST"_s << true;
    QTest::newRow("a name sorting after the default") << u"pelrix.local"_s << true;
}

void tst_ClientDispatch::setServerDomain()
{
    QFETCH(QString, domain);
    QFETCH(bool, changes);

    QSignalSpy changed(mClient, &MorvikWebsocketClient::serverDomainChanged);
    mClient->setServerDomain(domain);
    mClient->setServerDomain(domain);
    QCOMPARE(changed.count(), changes ? 1 : 0);
    if (changes)
        QCOMPARE(changed.at(0).at(0).toString(), domain);

    QCOMPARE(mClient->getServerDomain(), domain);
    QCOMPARE(mClient->property("serverDomain").toString(), domain);
    QCOMPARE(mClient->serverUrl(), "wss://"_L1 + domain + ":6868"_L1 + QLatin1StringView(PELRIX_ENDPOINT_PATH));
}

void tst_ClientDispatch::connectedAndDisconnectedNotifications()
{
    QSignalSpy status(mClient, &MorvikWebsocketClient::isConnectedSocketChanged);

    QVERIFY(QMetaObject::invokeMethod(mClient, "onConnected"));
    QVERIFY(QMetaObject::invokeMethod(mClient, "onConnected"));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), true);
    QVERIFY(mClient->isConnectedSocket());

    QVERIFY(QMetaObject::invokeMethod(mClient, "onDisconnected"));
    QVERIFY(QMetaObject::invokeMethod(mClient, "onDisconnected"));
    QCOMPARE(status.count(), 3);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QCOMPARE(status.at(2).at(0).toBool(), false);
    QVERIFY(!mClient->isConnectedSocket());

    QCOMPARE(mLog->texts(QtDebugMsg), QStringList({
        u"WebSocket connected"_s, u"WebSocket connected"_s,
        u"WebSocket disconnected"_s, u"WebSocket disconnected"_s,
    }));
}

void tst_ClientDispatch::closingWhileNotConnectedDoesNothing()
{
    // No socket exists yet: touching it would crash.
    mClient->closeSocket();
    mClient->restart();
    delete mClient;
    mClient = nullptr;
    QVERIFY(mLog->texts().isEmpty());
}

void tst_ClientDispatch::sslErrorsAreLoggedInOrder()
{
    const QList<QSslError> errors = {
        QSslError(QSslError::SelfSignedCertificate),
        QSslError(QSslError::HostNameMismatch),
        QSslError(QSslError::CertificateExpired),
    };
    QVERIFY(QMetaObject::invokeMethod(mClient, "onSslErrors", Q_ARG(QList<QSslError>, {})));
    QVERIFY(mLog->texts().isEmpty());

    QVERIFY(QMetaObject::invokeMethod(mClient, "onSslErrors", Q_ARG(QList<QSslError>, errors)));
    QCOMPARE(mLog->texts(QtDebugMsg), QStringList({
        u"SSL Error:  \"The certificate is self-signed, and untrusted\""_s,
        u"SSL Error:  \"The host name did not match any of the valid hosts for this certificate\""_s,
        u"SSL Error:  \"The certificate has expired\""_s,
    }));
}

void tst_ClientDispatch::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signal");   // "event", "data", "warning" or empty for none
    QTest::addColumn<int>("number");       // request id, data type or warning code
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("logLine");  // the one debug line expected, if any

    const QJsonObject none;
    const QJsonObject textX{ { "message"_L1, u"X"_s } };

    // Warnings
    QTest::newRow("warning, message a text")
        << uR"({"warning":{"code":3,"message":"X"}})"_s << u"warning"_s << 3 << textX << QString();
    QTest::newRow("warning, message an object")
        << uR"({"warning":{"code":3,"message":{"a":1,"b":"c"}}})"_s << u"warning"_s << 3
        << QJsonObject{ { "a"_L1, 1 }, { "b"_L1, u"c"_s } } << QString();
    QTest::newRow("warning without message")
        << uR"({"warning":{"code":3}})"_s << u"warning"_s << 3 << none << QString();
    QTest::newRow("warning without code")
        << uR"({"warning":{"message":"X"}})"_s << u"warning"_s << 0 << textX << QString();
    QTest::newRow("warning, message a number")
        << uR"({"warning":{"code":4,"message":5}})"_s << u"warning"_s << 4 << none << QString();
    QTest::newRow("warning, code a fraction")
        << uR"({"warning":{"code":2.5,"message":"X"}})"_s << u"warning"_s << 0 << textX << QString();
    QTest::newRow("warning not an object")
        << uR"({"warning":"X"})"_s << u"warning"_s << 0 << none << QString();
    QTest::newRow("warning with an id is a warning")
        << uR"({"id":120,"warning":{"code":3,"message":"X"}})"_s << u"warning"_s << 3 << textX << QString();
    QTest::newRow("null warning with an id is an answer")
        << uR"({"id":120,"warning":null})"_s << u"event"_s << 120 << none << QString();

    // Data-stream messages
    QTest::newRow("stream mot") << uR"({"mot":[1,2],"sid":"s"})"_s << u"data"_s << 7 << none << QString();
    QTest::newRow("stream eeg") << uR"({"eeg":[1,2],"sid":"s"})"_s << u"data"_s << 6 << none << QString();
    QTest::newRow("stream dev") << uR"({"dev":{},"sid":"s"})"_s << u"data"_s << 8 << none << QString();
    QTest::newRow("stream eq") << uR"({"eq":1,"sid":"s"})"_s << u"data"_s << 9 << none << QString();
    QTest::newRow("mot wins over eeg")
        << uR"({"eeg":1,"mot":1,"sid":"s"})"_s << u"data"_s << 7 << none << QString();
    QTest::newRow("dev wins over eq") << uR"({"dev":1,"eq":1,"sid":"s"})"_s << u"data"_s << 8 << none << QString();
    QTest::newRow("stream with an id is a stream")
        << uR"({"eq":1,"id":120,"sid":"s"})"_s << u"data"_s << 9 << none << QString();
    QTest::newRow("stream without a known member")
        << uR"({"id":120,"sid":"s","xyz":1})"_s << QString() << 0 << none
        << uR"(Stream Data Error Received: "{\"id\":120,\"sid\":\"s\",\"xyz\":1}")"_s;
    QTest::newRow("null stream member counts as missing")
        << uR"({"mot":null,"sid":"s"})"_s << QString() << 0 << none
        << uR"(Stream Data Error Received: "{\"mot\":null,\"sid\":\"s\"}")"_s;
    QTest::newRow("null sid counts as missing")
        << uR"({"id":120,"mot":1,"sid":null})"_s << u"event"_s << 120 << none << QString();

    // Answers, routed by the last two digits of the id
    QTest::newRow("id 120") << uR"({"id":120,"result":{}})"_s << u"event"_s << 120 << none << QString();
    QTest::newRow("id 3508") << uR"({"id":3508})"_s << u"event"_s << 3508 << none << QString();
    QTest::newRow("id 100") << uR"({"id":100})"_s << u"event"_s << 100 << none << QString();
    QTest::newRow("id 101 only logged")
        << uR"({"id":101})"_s << QString() << 0 << none << uR"(pelrix  "{\"id\":101}")"_s;
    QTest::newRow("id 106 only logged")
        << uR"({"id":106})"_s << QString() << 0 << none << uR"(eeg stream  "{\"id\":106}")"_s;
    QTest::newRow("id 107 only logged")
        << uR"({"id":107})"_s << QString() << 0 << none << uR"(motion stream  "{\"id\":107}")"_s;
    QTest::newRow("id 1.5 gives 0") << uR"({"id":1.5})"_s << u"event"_s << 0 << none << QString();
    QTest::newRow("id as a text gives 0") << uR"({"id":"120"})"_s << u"event"_s << 0 << none << QString();
    QTest::newRow("id out of range gives 0")
        << uR"({"id":2147483720})"_s << u"event"_s << 0 << none << QString();
    QTest::newRow("null id")
        << uR"({"id":null})"_s << QString() << 0 << none << uR"(Message Error Received: "{\"id\":null}")"_s;

    // Nothing that fits
    QTest::newRow("not JSON")
        << u"not json"_s << QString() << 0 << none << uR"(Message Error Received: "not json")"_s;
    QTest::newRow("array")
        << uR"([{"id":120}])"_s << QString() << 0 << none
        << uR"(Message Error Received: "[{\"id\":120}]")"_s;
    QTest::newRow("empty object")
        << u"{}"_s << QString() << 0 << none << uR"(Message Error Received: "{}")"_s;
}

void tst_ClientDispatch::dispatch()
{
    QFETCH(QString, text);
    QFETCH(QString, signal);
    QFETCH(int, number);
    QFETCH(QJsonObject, content);
    QFETCH(QString, logLine);

    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);
    QSignalSpy data(mClient, &MorvikWebsocketClient::socketUpdateNewData);
    QSignalSpy warnings(mClient, &MorvikWebsocketClient::socketUpdateNewWarning);

    frame(text, true);

    QCOMPARE(events.count(), signal == "event"_L1 ? 1 : 0);
    QCOMPARE(data.count(), signal == "data"_L1 ? 1 : 0);
    QCOMPARE(warnings.count(), signal == "warning"_L1 ? 1 : 0);
    if (signal == "event"_L1)
        QCOMPARE(events.at(0), QVariantList({ text, number }));
    if (signal == "data"_L1)
        QCOMPARE(data.at(0), QVariantList({ text, number }));
    if (signal == "warning"_L1) {
        QCOMPARE(warnings.at(0).at(0).toInt(), number);
        QCOMPARE(warnings.at(0).at(1).value<QJsonObject>(), content);
    }
    QCOMPARE(mLog->texts(), logLine.isEmpty() ? QStringList() : QStringList{ logLine });
}

void tst_ClientDispatch::framesAreJoinedAndDispatchedOnce()
{
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);

    frame(u"{\"id\":1"_s, false);
    frame(u"20,\"result\""_s, false);
    QCOMPARE(events.count(), 0);
    frame(u":{}}"_s, true);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0), QVariantList({ u"{\"id\":120,\"result\":{}}"_s, 120 }));

    // The count starts anew for the next message.
    frame(u"{\"id\":220}"_s, true);
    QCOMPARE(events.count(), 2);
    QCOMPARE(events.at(1), QVariantList({ u"{\"id\":220}"_s, 220 }));
    QVERIFY(mLog->texts().isEmpty());
}

// Whole messages come only through the frame slot: this one is connected to
// nothing and only logs.
void tst_ClientDispatch::wholeMessageSlotOnlyLogs()
{
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);
    QVERIFY(QMetaObject::invokeMethod(mClient, "onTextMessageReceived", Q_ARG(QString, u"{\"id\":120}"_s)));
    QCOMPARE(events.count(), 0);
    QCOMPARE(mLog->texts(QtDebugMsg), QStringList({
        uR"(void MorvikWebsocketClient::onTextMessageReceived(const QString&) :  "{\"id\":120}")"_s,
    }));
}

void tst_ClientDispatch::disconnectionDropsAPartialMessage()
{
    // Room for either message, not for both: the cut-off one no longer
    // counts.
    mClient->setMaxAnswerBytes(15);
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);

    frame(u"{\"id\":1"_s, false);
    dropConnection();
    frame(u"{\"id\":220}"_s, true);

    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0), QVariantList({ u"{\"id\":220}"_s, 220 }));
}

void tst_ClientDispatch::exceptionFromAReceiverIsCaught()
{
    connect(mClient, &MorvikWebsocketClient::socketUpdateNewEvent, this, [](const QString &, int requestID) {
        if (requestID == 120)
            throw std::runtime_error("receiver failed");
    });
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);

    frame(u"{\"id\":"_s, false);
    frame(u"120}"_s, true);
    QCOMPARE(mLog->texts(), QStringList({ uR"(Error frame data: "{\"id\":120}")"_s }));

    // The message's count was cleared all the same.
    frame(u"{\"id\":220}"_s, true);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0), QVariantList({ u"{\"id\":220}"_s, 220 }));
}

// A receiver that lets the event loop run may see the next message arrive
// inside its own: each is joined and dispatched whole, on its own.
void tst_ClientDispatch::receiverTakesInTheNextMessage()
{
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);
    connect(mClient, &MorvikWebsocketClient::socketUpdateNewEvent, this, [this](const QString &, int requestID) {
        if (requestID != 120)
            return;
        frame(u"{\"id\":2"_s, false);
        frame(u"20}"_s, true);
    });

    frame(u"{\"id\":"_s, false);
    frame(u"120}"_s, true);
    frame(u"{\"id\":320}"_s, true);

    QCOMPARE(events, QList<QVariantList>({ { u"{\"id\":120}"_s, 120 },
                                           { u"{\"id\":220}"_s, 220 },
                                           { u"{\"id\":320}"_s, 320 } }));
    QVERIFY(mLog->texts().isEmpty());
}

// A receiver takes the object the client parsed for the dispatch; any other
// text, during a dispatch or after it, is parsed for itself.
void tst_ClientDispatch::messageObjectOfTheDispatchedText()
{
    // As long as the dispatched text, and as alike as can be.
    const QString other = u"{\"id\":220,\"result\":{\"command\":\"list\",\"data\":[\"B\"]}}"_s;
    const QJsonObject otherObject = QJsonDocument::fromJson(other.toUtf8()).object();
    QJsonObject dispatched;
    QJsonObject otherDuringDispatch;
    connect(mClient, &MorvikWebsocketClient::socketUpdateNewEvent, this, [&](const QString &message, int) {
        dispatched = mClient->messageObject(message);
        otherDuringDispatch = mClient->messageObject(other);
    });

    frame(u"{\"id\":120,\"result\":"_s, false);
    frame(u"{\"command\":\"list\",\"data\":[\"A\"]}}"_s, true);

    QCOMPARE(dispatched, (QJsonObject{ { "id"_L1, 120 },
                                       { "result"_L1, QJsonObject{ { "command"_L1, u"list"_s },
                                                                   { "data"_L1, QJsonArray{ u"A"_s } } } } }));
    QCOMPARE(otherDuringDispatch, otherObject);
    QCOMPARE(mClient->messageObject(other), otherObject);
    QCOMPARE(mClient->messageObject(u"[1]"_s), QJsonObject());
    QCOMPARE(mClient->messageObject(u"not JSON"_s), QJsonObject());
}

namespace {

// An answer of exactly the given UTF-8 size, padded with the given character.
QString answerOfSize(qsizetype bytes, const QString &padding = u"x"_s)
{
    const QString start = u"{\"id\":120,\"padding\":\""_s;
    const QString end = u"\"}"_s;
    const qsizetype room = bytes - start.size() - end.size();
    const qsizetype paddingBytes = padding.toUtf8().size();
    return start + padding.repeated(room / paddingBytes) + QString(room % paddingBytes, u'y') + end;
}

QStringList cut(const QString &text, qsizetype frameSize)
{
    QStringList frames;
    for (qsizetype start = 0; start < text.size(); start += frameSize)
        frames.append(text.mid(start, frameSize));
    return frames;
}

} // namespace

void tst_ClientDispatch::answerCap_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<bool>("taken");

    const qsizetype cap = 200;
    for (const QString &padding : { u"x"_s, u"\u00e9"_s, u"\u20ac"_s, u"\U0001F600"_s }) {
        const QByteArray name = padding == "x"_L1 ? "ASCII" : QByteArray::number(padding.toUtf8().size()) + "-byte characters";
        const QString exact = answerOfSize(cap, padding);
        QCOMPARE(exact.toUtf8().size(), cap);
        const QString over = answerOfSize(cap + 1, padding);
        QTest::addRow("%s, exactly the cap, one frame", name.constData()) << QStringList{ exact } << true;
        QTest::addRow("%s, one byte over, one frame", name.constData()) << QStringList{ over } << false;
        QTest::addRow("%s, exactly the cap, many frames", name.constData()) << cut(exact, 8) << true;
        QTest::addRow("%s, one byte over, many frames", name.constData()) << cut(over, 8) << false;
    }
    QTest::newRow("one byte over in the last frame")
        << (cut(answerOfSize(cap), 50) << u" "_s) << false;
    QTest::newRow("over in an early frame") << (QStringList{ QString(cap + 1, u' ') } + cut(answerOfSize(cap), 50)) << false;
}

// The cap counts the UTF-8 bytes of one message however it is cut: a message
// of exactly the cap is taken, one byte more is refused, and after a refusal
// nothing more is taken from that connection.
void tst_ClientDispatch::answerCap()
{
    QFETCH(QStringList, frames);
    QFETCH(bool, taken);

    mClient->setMaxAnswerBytes(200);
    QCOMPARE(mClient->maxAnswerBytes(), 200);
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);
    for (qsizetype i = 0; i < frames.size(); ++i)
        frame(frames.at(i), i == frames.size() - 1);

    QCOMPARE(mClient->isAnswerTooLarge(), !taken);
    if (taken) {
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0), QVariantList({ frames.join(QString()), 120 }));
        QVERIFY(mLog->texts().isEmpty());
    } else {
        QCOMPARE(events.count(), 0);
        QCOMPARE(mLog->texts(QtDebugMsg), QStringList({ u"Message from the service is larger than 200 bytes"_s }));
        // Not even a small message follows on the same connection.
        frame(u"{\"id\":220}"_s, true);
        dropConnection();
        frame(u"{\"id\":320}"_s, true);
        QCOMPARE(events.count(), 0);
        QVERIFY(mClient->isAnswerTooLarge());
    }

    // Each message is counted on its own.
    if (taken) {
        for (qsizetype i = 0; i < frames.size(); ++i)
            frame(frames.at(i), i == frames.size() - 1);
        QCOMPARE(events.count(), 2);
        QVERIFY(!mClient->isAnswerTooLarge());
    }
}

// The cap the tool is built with is the default, at its real size: the
// frames of a message one byte larger are refused as they come.
void tst_ClientDispatch::answerCapOfTheBuild()
{
    QCOMPARE(mClient->maxAnswerBytes(), qint64(PELRIX_MAX_ANSWER_BYTES));
    QSignalSpy events(mClient, &MorvikWebsocketClient::socketUpdateNewEvent);
    const QString piece(1024 * 1024, u' ');
    qint64 sent = 0;
    for (; sent + piece.size() <= PELRIX_MAX_ANSWER_BYTES; sent += piece.size())
        frame(piece, false);
    frame(QString(PELRIX_MAX_ANSWER_BYTES - sent, u' '), false);
    QVERIFY(!mClient->isAnswerTooLarge());
    frame(u" "_s, false);
    QVERIFY(mClient->isAnswerTooLarge());
    frame(u"{\"id\":120}"_s, true);
    QCOMPARE(events.count(), 0);
}

QTEST_GUILESS_MAIN(tst_ClientDispatch)

#include "tst_clientdispatch.moc"
