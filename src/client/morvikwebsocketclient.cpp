#include "morvikwebsocketclient.h"

#include "globalfcn.h"
#include "pelrixsettings.h"
#include "secretwipe.h"
#include "streamtype.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkProxy>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A member counts only when it is there and not null.
bool isPresent(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// What the framework may hold of one frame, beyond the cap: a frame just
// over the cap must still reach the client, which counts it and refuses it.
constexpr qint64 FrameLimitMargin = 64 * 1024;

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
    , mMaxAnswerBytes(PELRIX_MAX_ANSWER_BYTES)
    , mServerDomain(localhost())
    , mServerPort(u"6868"_s)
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
    // The client counts every message itself; the framework's limits sit
    // above that count so that the client sees a message go past the cap and
    // can say so. A single frame beyond the framework's frame limit is refused
    // there; that refusal arrives as the close code "too much data".
    const qint64 frameLimit = mMaxAnswerBytes + FrameLimitMargin;
    mWebSocket->setMaxAllowedIncomingFrameSize(quint64(frameLimit));
    mWebSocket->setMaxAllowedIncomingMessageSize(
        std::min(quint64(mMaxAnswerBytes + frameLimit), QWebSocket::maxIncomingMessageSize()));
    clearFrameBuffer();
    mIsAnswerTooLarge = false;
    mLastTextFrame.invalidate();

    connect(mWebSocket.data(), &QWebSocket::connected, this, &MorvikWebsocketClient::onConnected);
    connect(mWebSocket.data(), &QWebSocket::sslErrors, this, &MorvikWebsocketClient::onSslErrors);
    connect(mWebSocket.data(), &QWebSocket::disconnected, this, &MorvikWebsocketClient::onDisconnected);
    connect(mWebSocket.data(), &QWebSocket::textFrameReceived, this, &MorvikWebsocketClient::onTextFrameReceived);
    QWebSocket *socket = mWebSocket.data();
    connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
        if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            mIsAnswerTooLarge = true;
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
    qDebug() << "void MorvikWebsocketClient::onTextMessageReceived(const QString&)" << ": " << message;
}

void MorvikWebsocketClient::onTextFrameReceived(const QString &message, bool isLastFrame)
{
    // After a message went past the cap nothing more is taken from this
    // connection, which is closing.
    if (mIsAnswerTooLarge)
        return;
    mLastTextFrame.start();
    mFrameBufferBytes += utf8Size(message);
    if (mFrameBufferBytes > mMaxAnswerBytes) {
        qDebug() << "Message from the service is larger than" << mMaxAnswerBytes << "bytes";
        mIsAnswerTooLarge = true;
        clearFrameBuffer();
        if (mWebSocket)
            mWebSocket->close(QWebSocketProtocol::CloseCodeTooMuchData, QString());
        return;
    }
    mFrameBuffer.append(message);
    if (!isLastFrame)
        return;

    // Receivers get the text out of the buffer: one of them may close or
    // reopen the connection, which empties the buffer while the text is still
    // in use. The buffer lets go of it now, so the text exists once.
    const QString text = mFrameBuffer;
    clearFrameBuffer();
    try {
        mDispatchedObject = parseObject(text);
        mDispatchedText = text;
        const QJsonObject object = mDispatchedObject;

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
            else
                qDebug() << "Stream Data Error Received:" << text;
        } else if (isPresent(object, "id"_L1)) {
            const int requestID = object.value("id"_L1).toInt();
            switch (GlobalFcn::getStreamTypeFromRequestID(requestID)) {
            case StreamEeg:
                qDebug() << "eeg stream " << text;
                break;
            case StreamMotion:
                qDebug() << "motion stream " << text;
                break;
            case StreamService:
                qDebug() << "pelrix " << text;
                break;
            default:
                emit socketUpdateNewEvent(text, requestID);
                break;
            }
        } else {
            qDebug() << "Message Error Received:" << text;
        }
    } catch (...) {
        qDebug() << "Error frame data:" << text;
    }
    mDispatchedText.clear();
    mDispatchedObject = QJsonObject();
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
    mFrameBufferBytes = 0;
}

qint64 MorvikWebsocketClient::maxAnswerBytes() const
{
    return mMaxAnswerBytes;
}

void MorvikWebsocketClient::setMaxAnswerBytes(qint64 bytes)
{
    mMaxAnswerBytes = std::max<qint64>(bytes, 0);
}

bool MorvikWebsocketClient::isAnswerTooLarge() const
{
    return mIsAnswerTooLarge;
}

qint64 MorvikWebsocketClient::msecsSinceLastTextFrame() const
{
    return mLastTextFrame.isValid() ? mLastTextFrame.elapsed() : -1;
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
    mWebSocket->open(QUrl(serverUrl(), QUrl::TolerantMode));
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
