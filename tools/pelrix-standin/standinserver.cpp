// SPDX-License-Identifier: MIT
#include "standinserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

QString toCompactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QSslKey readPrivateKey(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QSslKey();
    const QByteArray pem = file.readAll();
    for (const QSsl::KeyAlgorithm algorithm : { QSsl::Ec, QSsl::Rsa, QSsl::Dsa }) {
        const QSslKey key(pem, algorithm);
        if (!key.isNull())
            return key;
    }
    return QSslKey();
}

const QString Warning = toCompactText(QJsonObject{
    { "warning"_L1, QJsonObject{ { "code"_L1, 2 }, { "message"_L1, u"Stand-in warning"_s } } },
});
const QString DataStreamMessage = toCompactText(QJsonObject{
    { "sid"_L1, u"standin"_s },
    { "dev"_L1, QJsonObject{ { "state"_L1, u"ok"_s } } },
});
const QString Garbage = u"this is not JSON"_s;

// The largest frame size up to limit at which every cut of the UTF-8 text
// falls between two characters: a receiver refuses a text message whose
// frames split a character. Without such a size the message goes whole.
qint64 characterSafeFrameSize(const QByteArray &utf8, qint64 limit)
{
    const auto isContinuationByte = [&utf8](qsizetype i) { return (uchar(utf8.at(i)) & 0xc0) == 0x80; };
    for (qint64 size = qMin(limit, qint64(utf8.size())); size > 0; --size) {
        bool safe = true;
        for (qint64 cut = size; safe && cut < utf8.size(); cut += size)
            safe = !isContinuationByte(cut);
        if (safe)
            return size;
    }
    return qMax(qint64(utf8.size()), qint64(1));
}

} // namespace

StandinServer::StandinServer(const StandinOptions &options, QObject *parent)
    : QObject(parent)
    , mOptions(options)
    , mService(options.clientId, options.clientSecret, options.preload, !options.anyCredentials)
    , mWebSocketServer(nullptr)
    , mTcpServer(nullptr)
{
}

StandinServer::~StandinServer() = default;

bool StandinServer::listen()
{
    return mOptions.stallHandshake ? listenWithoutHandshake() : listenSecure();
}

QString StandinServer::errorString() const
{
    return mErrorString;
}

QUrl StandinServer::url() const
{
    return QUrl(u"wss://localhost:%1"_s.arg(Port) + mOptions.endpointPath);
}

QStringList StandinServer::allowList() const
{
    return mService.allowList();
}

int StandinServer::connectionCount() const
{
    if (mTcpServer)
        return int(mTcpServer->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly).size());
    return int(findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly).size());
}

bool StandinServer::listenSecure()
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(mOptions.certificateFile);
    if (chain.isEmpty()) {
        mErrorString = u"cannot read a certificate from %1"_s.arg(mOptions.certificateFile);
        return false;
    }
    const QSslKey key = readPrivateKey(mOptions.keyFile);
    if (key.isNull()) {
        mErrorString = u"cannot read a private key from %1"_s.arg(mOptions.keyFile);
        return false;
    }

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    mWebSocketServer = new QWebSocketServer(u"pelrix-standin"_s, QWebSocketServer::SecureMode, this);
    mWebSocketServer->setSslConfiguration(configuration);
    // A crowd of clients on a busy machine can take longer than the server's
    // default 10 s for their handshakes; a client bounds its own wait.
    mWebSocketServer->setHandshakeTimeout(HandshakeTimeout);
    if (!mWebSocketServer->listen(QHostAddress::LocalHost, Port)) {
        mErrorString = u"cannot listen on localhost:%1: %2"_s.arg(Port).arg(mWebSocketServer->errorString());
        return false;
    }
    // Accepted connections inherit this: without it, the handshake's last
    // reply waits on the client's delayed acknowledgement of the one before
    // (about 40 ms on Linux), which a benchmark would take for client time.
    const int noDelay = 1;
    ::setsockopt(int(mWebSocketServer->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    connect(mWebSocketServer, &QWebSocketServer::newConnection, this, &StandinServer::onNewConnection);
    return true;
}

bool StandinServer::listenWithoutHandshake()
{
    // Connections are accepted and kept, and nothing is ever read or sent.
    mTcpServer = new QTcpServer(this);
    if (!mTcpServer->listen(QHostAddress::LocalHost, Port)) {
        mErrorString = u"cannot listen on localhost:%1: %2"_s.arg(Port).arg(mTcpServer->errorString());
        return false;
    }
    connect(mTcpServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = mTcpServer->nextPendingConnection())
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    return true;
}

void StandinServer::onNewConnection()
{
    while (QWebSocket *socket = mWebSocketServer->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->requestUrl().path() != mOptions.endpointPath) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Unknown endpoint"_s);
            continue;
        }
        connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString &request) {
            onRequest(socket, request);
        });
    }
}

void StandinServer::onRequest(QWebSocket *socket, const QString &request)
{
    emit requestReceived(request);
    if (mOptions.neverAnswer)
        return;
    if (mOptions.closeBeforeAnswer) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, u"Closing before the answer"_s);
        return;
    }

    const QString answer = toCompactText(answerFor(request));
    if (mOptions.garbageFirst)
        send(socket, Garbage);
    if (mOptions.warningFirst)
        send(socket, Warning);
    if (mOptions.dataFirst)
        send(socket, DataStreamMessage);
    if (mOptions.cutOffAnswer) {
        send(socket, answer.left(answer.size() / 2));
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, u"Answer cut off"_s);
        return;
    }
    send(socket, answer);
    if (mOptions.answerTwice)
        send(socket, answer);
}

void StandinServer::send(QWebSocket *socket, const QString &message)
{
    // The socket cuts a message into frames of equal size, counted in UTF-8
    // bytes: choose one that cuts only between characters.
    if (mOptions.frameSize > 0)
        socket->setOutgoingFrameSize(quint64(characterSafeFrameSize(message.toUtf8(), mOptions.frameSize)));
    socket->sendTextMessage(message);
}

QJsonObject StandinServer::answerFor(const QString &request)
{
    QJsonObject answer = mService.answer(request);
    const int id = answer.value("id"_L1).toInt(-1);
    if (mOptions.typeCode >= 0 && id >= 0)
        answer.insert("id"_L1, id - id % 100 + mOptions.typeCode);
    if (mOptions.hugeAnswer > 0)
        answer.insert("padding"_L1, QString(mOptions.hugeAnswer, u'x'));
    return answer;
}
