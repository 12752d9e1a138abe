// SPDX-License-Identifier: MIT
#include "morvikwebsocketclient.h"

#include "globalfcn.h"
#include "messagecost.h"
#include "pelrixsettings.h"
#include "secretwipe.h"
#include "securetransport.h"
#include "streamtype.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A member counts only when it is there and not null.
bool isPresent(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// What may wait to be sent before the service is taken to have stopped
// reading: the request is a few hundred bytes, and the framework answers
// every ping the service sends with a pong of its own.
constexpr qint64 MaxUnsentBytes = 1024 * 1024;

// Lines that carry a whole message are built only when they are shown: a
// message may be as long as the cap, and its quoted form several times that.
bool debugLinesShown()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

// The UTF-8 size of text as the framework decoded it from the wire; the
// framework refuses invalid UTF-8, so every surrogate is half of a pair, which
// is four bytes.
qint64 utf8Size(QStringView text)
{
    qint64 size = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        size += unit < 0x80 ? 1 : unit < 0x800 || QChar::isSurrogate(unit) ? 2 : 3;
    }
    return size;
}

QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

qint64 steadyNsecs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The request's text may carry the credentials: its UTF-8 form is overwritten.
QString toCompactText(const QJsonObject &object)
{
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(json);
    wipeSecret(json);
    return text;
}

// What a warning carries besides its code: the "message" object as it is,
// a "message" text wrapped in an object, or nothing.
QJsonObject warningContent(const QJsonObject &warning)
{
    const QJsonValue message = warning.value("message"_L1);
    if (message.isObject())
        return message.toObject();
    QJsonObject content;
    if (message.isString())
        content.insert("message"_L1, message);
    return content;
}

} // namespace

MorvikWebsocketClient::MorvikWebsocketClient(QObject *parent)
    : QObject(parent)
    , mJsonRpcVersion(u"2.0"_s)
    , mIsConnected(false)
    , mServerDomain(localhost())
    , mServerPort(u"6868"_s)
    , mMaxAnswerBytes(PELRIX_MAX_ANSWER_BYTES)
    , mIntake(mMaxAnswerBytes)
{
}

MorvikWebsocketClient::~MorvikWebsocketClient()
{
    // The socket may still report its end while it is deleted below, when
    // this object is half gone: cut it off first, whatever state it is in.
    if (mWebSocket)
        mWebSocket->disconnect();
    disconnect();
}

MorvikWebsocketClient *MorvikWebsocketClient::instance()
{
    static MorvikWebsocketClient client;
    return &client;
}

bool MorvikWebsocketClient::isConnectedSocket()
{
    return mIsConnected;
}

QString MorvikWebsocketClient::serverUrl() const
{
    return "wss://"_L1 + mServerDomain + ':'_L1 + mServerPort + QLatin1StringView(PELRIX_ENDPOINT_PATH);
}

void MorvikWebsocketClient::closeSocket()
{
    if (!mIsConnected)
        return;
    qDebug() << "Call webSocket disconnect";
    mWebSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

QString MorvikWebsocketClient::localhost()
{
    return u"localhost"_s;
}

bool MorvikWebsocketClient::isHostsFileGood()
{
    return true;
}

QJsonObject MorvikWebsocketClient::createHeaderForRequest(const QString &method, int id)
{
    return QJsonObject{
        { "jsonrpc"_L1, mJsonRpcVersion },
        { "method"_L1, method },
        { "id"_L1, id },
    };
}

int MorvikWebsocketClient::sendTextMessage(const QJsonObject &params, int streamType, const QString &method, bool withParams)
{
    if (!mIsConnected)
        return -1;

    const int id = GlobalFcn::generateRequestID(streamType);
    QJsonObject request = createHeaderForRequest(method, id);
    if (withParams)
        request.insert("params"_L1, params);
    QString text = toCompactText(request);
    // Only the method and the id: params carry the client credentials.
    qInfo() << "method:" << method << id;
    mWebSocket->sendTextMessage(text);
    // The socket has taken a copy of its own; this one would otherwise go
    // back to the heap with the credentials in it.
    wipeSecret(text);
    return id;
}

int MorvikWebsocketClient::requestDeviceData(const QString &token, const QString &sessionId, const QString &streamName, bool subscribe)
{
    if (!mIsConnected)
        return -1;

    const QString method = subscribe ? u"subscribe"_s : u"unsubscribe"_s;
    const int streamType = streamName == "dev"_L1 ? StreamDev : StreamEq;
    const int id = GlobalFcn::generateRequestID(streamType);
    QJsonObject request = createHeaderForRequest(method, id);
    request.insert("params"_L1, QJsonObject{
        { "pelrixToken"_L1, token },
        { "session"_L1, sessionId },
        { "streams"_L1, QJsonArray{ streamName } },
    });
    mWebSocket->sendTextMessage(toCompactText(request));
    return id;
}

void MorvikWebsocketClient::initQWebSocket()
{
    qDebug() << "void MorvikWebsocketClient::initQWebSocket()";

    // The old socket goes at once; an open connection reports its end
    // through onDisconnected while the socket is deleted.
    mWebSocket.reset();
    mWebSocket.reset(new QWebSocket(QString(), QWebSocketProtocol::Version13));
    mWebSocket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // The client counts every message itself and refuses it; the socket
    // holds no more of a frame than the count leaves room for. The
    // framework's own limits stay at their largest: it refuses by closing the
    // connection from inside its reading, where it may read more and close
    // again inside that first close.
    std::optional<qint64> cap = mMaxAnswerBytes;
    if (const std::optional<qint64> room = MessageCost::processRoom())
        cap = MessageCost::capForRoom(mMaxAnswerBytes, *room);
    mHasRoomToConnect = cap.has_value();
    mIntake = MessageCost::Intake(cap.value_or(0));
    clearFrameBuffer();
    mIsAnswerTooLarge = false;
    mLastReceivedNs.store(-1);

    connect(mWebSocket.data(), &QWebSocket::connected, this, &MorvikWebsocketClient::onConnected);
    connect(mWebSocket.data(), &QWebSocket::sslErrors, this, &MorvikWebsocketClient::onSslErrors);
    connect(mWebSocket.data(), &QWebSocket::disconnected, this, &MorvikWebsocketClient::onDisconnected);
    connect(mWebSocket.data(), &QWebSocket::textFrameReceived, this, &MorvikWebsocketClient::onTextFrameReceived);
    // Binary messages are no answer, but they take memory all the same.
    connect(mWebSocket.data(), &QWebSocket::binaryFrameReceived, this,
            [this](const QByteArray &frame, bool isLastFrame) {
                if (takeFrame(frame.size(), isLastFrame) && isLastFrame)
                    clearFrameBuffer();
            });
}

void MorvikWebsocketClient::onConnected()
{
    qDebug() << "WebSocket connected";
    if (mIsConnected)
        return;
    mIsConnected = true;
    emit isConnectedSocketChanged(true);
}

void MorvikWebsocketClient::onDisconnected()
{
    qDebug() << "WebSocket disconnected";
    // A message cut off by the disconnection is dropped.
    clearFrameBuffer();
    mIsConnected = false;
    emit isConnectedSocketChanged(false);
}

void MorvikWebsocketClient::onSslErrors(const QList<QSslError> &errors)
{
    // Logged only: the default verification stays in force and ends the
    // attempt.
    for (const QSslError &error : errors)
        qDebug() << "SSL Error: " << error.errorString();
}

void MorvikWebsocketClient::onTextMessageReceived(const QString &message)
{
    if (debugLinesShown())
        qDebug() << "void MorvikWebsocketClient::onTextMessageReceived(const QString&)" << ": " << message;
}

void MorvikWebsocketClient::onTextFrameReceived(const QString &message, bool isLastFrame)
{
    if (!takeFrame(utf8Size(message), isLastFrame))
        return;
    try {
        mFrameBuffer.append(message);
    } catch (const std::bad_alloc &) {
        refuseMessage();
        return;
    }
    if (!isLastFrame) {
        limitNextFrame();
        return;
    }
    // The text leaves the buffer before it is dispatched: a receiver may
    // close or reopen the connection, or take in the next message, while the
    // text is still in use.
    const QString text = std::exchange(mFrameBuffer, QString());
    limitNextFrame();
    dispatchMessage(text);
}

void MorvikWebsocketClient::dispatchMessage(const QString &text)
{
    try {
        {
            const QByteArray utf8 = text.toUtf8();
            if (!MessageCost::fitsBudget(utf8, mIntake.cap())) {
                qDebug() << "Message from the service would take more memory than a run may use";
                refuseMessage();
                return;
            }
            mDispatchedObject = QJsonDocument::fromJson(utf8).object();
        }
        mDispatchedText = text;
        // A copy of its own: a receiver may dispatch another message inside
        // this one.
        const QJsonObject object = mDispatchedObject;
        emitForMessage(text, object);
    } catch (const std::bad_alloc &) {
        // Too large for the memory this run has: refused like a message
        // over the cap, at once.
        refuseMessage();
    } catch (...) {
        if (debugLinesShown())
            qDebug() << "Error frame data:" << text;
    }
    mDispatchedText.clear();
    mDispatchedObject = QJsonObject();
}

void MorvikWebsocketClient::emitForMessage(const QString &text, const QJsonObject &object)
{
    if (isPresent(object, "warning"_L1)) {
        const QJsonObject warning = object.value("warning"_L1).toObject();
        emit socketUpdateNewWarning(warning.value("code"_L1).toInt(), warningContent(warning));
    } else if (isPresent(object, "sid"_L1)) {
        if (isPresent(object, "mot"_L1))
            emit socketUpdateNewData(text, StreamMotion);
        else if (isPresent(object, "eeg"_L1))
            emit socketUpdateNewData(text, StreamEeg);
        else if (isPresent(object, "dev"_L1))
            emit socketUpdateNewData(text, StreamDev);
        else if (isPresent(object, "eq"_L1))
            emit socketUpdateNewData(text, StreamEq);
        else if (debugLinesShown())
            qDebug() << "Stream Data Error Received:" << text;
    } else if (isPresent(object, "id"_L1)) {
        const int requestID = object.value("id"_L1).toInt();
        switch (GlobalFcn::getStreamTypeFromRequestID(requestID)) {
        case StreamEeg:
            if (debugLinesShown())
                qDebug() << "eeg stream " << text;
            break;
        case StreamMotion:
            if (debugLinesShown())
                qDebug() << "motion stream " << text;
            break;
        case StreamService:
            if (debugLinesShown())
                qDebug() << "pelrix " << text;
            break;
        default:
            emit socketUpdateNewEvent(text, requestID);
            break;
        }
    } else if (debugLinesShown()) {
        qDebug() << "Message Error Received:" << text;
    }
}

void MorvikWebsocketClient::checkTransfer()
{
    if (!mIsConnected || !mTransport)
        return;
    // A service that sends and never reads would have the framework queue
    // pongs to its pings without end.
    if (mTransport->unsentBytes() > MaxUnsentBytes) {
        qDebug() << "The service does not read what is sent to it";
        mWebSocket->abort();
        return;
    }
    // Full, and the frame at its head still not whole: that frame is longer
    // than what is left of the cap.
    if (mTransport->isReadBufferFull()) {
        qDebug() << "Message from the service is larger than" << mIntake.cap() << "bytes";
        refuseMessage();
    }
}

bool MorvikWebsocketClient::takeFrame(qint64 bytes, bool isLastFrame)
{
    // After a message was refused nothing more is taken from this
    // connection, which is being dropped.
    if (mIsAnswerTooLarge)
        return false;
    if (mIntake.take(bytes, isLastFrame))
        return true;
    qDebug() << "Message from the service is larger than" << mIntake.cap() << "bytes";
    refuseMessage();
    return false;
}

void MorvikWebsocketClient::refuseMessage()
{
    mIsAnswerTooLarge = true;
    clearFrameBuffer();
    // Dropped at once: a closing handshake would have the framework send
    // while it may still be reading what the service keeps sending, inside
    // the very call that sends.
    if (mWebSocket)
        mWebSocket->abort();
}

QJsonObject MorvikWebsocketClient::messageObject(const QString &message) const
{
    // The same text, not just an equal one: the receivers get the very text
    // that is being dispatched.
    if (!mDispatchedText.isNull() && message.constData() == mDispatchedText.constData()
        && message.size() == mDispatchedText.size())
        return mDispatchedObject;
    return parseObject(message);
}

void MorvikWebsocketClient::clearFrameBuffer()
{
    // Released, not only emptied: the buffer may have held a long message.
    mFrameBuffer = QString();
    mIntake.restart();
    limitNextFrame();
}

void MorvikWebsocketClient::limitNextFrame()
{
    if (mWebSocket)
        mWebSocket->setReadBufferSize(mIntake.frameLimit());
}

qint64 MorvikWebsocketClient::maxAnswerBytes() const
{
    return mMaxAnswerBytes;
}

void MorvikWebsocketClient::setMaxAnswerBytes(qint64 bytes)
{
    mMaxAnswerBytes = std::max<qint64>(bytes, 0);
    mIntake = MessageCost::Intake(mMaxAnswerBytes);
}

bool MorvikWebsocketClient::isAnswerTooLarge() const
{
    return mIsAnswerTooLarge;
}

std::optional<std::chrono::steady_clock::time_point> MorvikWebsocketClient::lastReceived() const
{
    const qint64 last = mLastReceivedNs.load();
    if (last < 0)
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(last));
}

void MorvikWebsocketClient::timeoutCheckService()
{
    if (mIsConnected)
        return;
    qDebug() << "call pelrix service";
    // Before the first open() there is no attempt to abandon; the watchdog
    // then only starts one.
    if (mWebSocket)
        mWebSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    QTimer::singleShot(1000, Qt::PreciseTimer, this, &MorvikWebsocketClient::open);
}

void MorvikWebsocketClient::open()
{
    qDebug() << "void MorvikWebsocketClient::open()";
    initQWebSocket();
    if (!mHasRoomToConnect) {
        // Fails as an attempt the socket gives up on: reported later, unless
        // a new attempt has replaced the socket by then.
        qDebug() << "No room to connect under the process's limits of address space and data";
        QTimer::singleShot(0, mWebSocket.data(), [this] { onDisconnected(); });
        return;
    }
    mWebSocket->open(QUrl(serverUrl(), QUrl::TolerantMode));
    // Looked at each time bytes arrived, once the framework has taken from
    // them what it could: any bytes, a piece of a frame too, end the
    // service's silence.
    mTransport = new SecureTransport(mWebSocket.data());
    connect(mTransport.data(), &SecureTransport::received, this, [this] {
        mLastReceivedNs.store(steadyNsecs());
        checkTransfer();
    });
}

void MorvikWebsocketClient::restart()
{
    closeSocket();
}

QString MorvikWebsocketClient::getServerDomain() const
{
    return mServerDomain;
}

void MorvikWebsocketClient::setServerDomain(const QString &domain)
{
    if (domain == mServerDomain)
        return;
    mServerDomain = domain;
    emit serverDomainChanged(mServerDomain);
}
