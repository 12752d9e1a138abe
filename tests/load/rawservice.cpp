#include "rawservice.h"

#include "testcertificates.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

namespace RawFrames {

QByteArray frameHeader(quint8 firstByte, quint64 length)
{
    QByteArray header(1, char(firstByte));
    if (length < 126) {
        header.append(char(length));
    } else if (length <= 0xffff) {
        header.append(char(126));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        header.append(bytes, 2);
    } else {
        header.append(char(127));
        char bytes[8];
        qToBigEndian(length, bytes);
        header.append(bytes, 8);
    }
    return header;
}

QByteArray frame(quint8 opcode, const QByteArray &payload, bool final)
{
    return frameHeader((final ? Fin : 0) | opcode, quint64(payload.size())) + payload;
}

QByteArray frames(const QByteArray &text, qsizetype size)
{
    QByteArray result;
    for (qsizetype start = 0; start < text.size(); start += size)
        result += frame(start == 0 ? Text : Continuation, text.mid(start, size), start + size >= text.size());
    return result;
}

QByteArray hugeAnswer(qsizetype size)
{
    const QByteArray start = R"({"id":120,"jsonrpc":"2.0","padding":")";
    const QByteArray end = R"(","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})";
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

} // namespace RawFrames

namespace {

// Pieces written while the client reads: more than this unread, and the
// service waits.
constexpr qint64 WriteAhead = 4 * 1024 * 1024;

} // namespace

RawService::RawService(Upgrade upgrade, const Delivery &delivery)
    : mUpgrade(upgrade)
    , mDelivery(delivery)
{
    mServer.setSslConfiguration(TestCertificates::serverConfiguration());
    connect(&mServer, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = mServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
    mServer.listen(QHostAddress::LocalHost, 6868);
}

void RawService::onReadyRead(QTcpSocket *socket)
{
    if (mUpgraded) {
        // The request; what arrives after it is not read.
        socket->readAll();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        if (mDelivery.pauseMs == 0) {
            connect(static_cast<QSslSocket *>(socket), &QSslSocket::encryptedBytesWritten, this, [this, socket] {
                if (socket->bytesToWrite() < WriteAhead)
                    writeNext(socket);
            });
        }
        writeNext(socket);
        return;
    }
    mHandshake += socket->readAll();
    if (!mHandshake.contains("\r\n\r\n"))
        return;
    switch (mUpgrade) {
    case NeverAnswered:
        return;
    case Refused:
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Accepted:
        mUpgraded = true;
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + acceptKey() + "\r\n\r\n");
        return;
    }
}

void RawService::writeNext(QTcpSocket *socket)
{
    do {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (mNext >= mDelivery.pieces.size()) {
            if (!mDelivery.repeatLast || mDelivery.pieces.isEmpty()) {
                if (mDelivery.hangUp)
                    socket->disconnectFromHost();
                return;
            }
            mNext = mDelivery.pieces.size() - 1;
        }
        socket->write(mDelivery.pieces.at(mNext++));
    } while (mDelivery.pauseMs == 0 && socket->bytesToWrite() < WriteAhead);
    if (mDelivery.pauseMs > 0)
        QTimer::singleShot(mDelivery.pauseMs, socket, [this, socket] { writeNext(socket); });
}

// The proof of the upgrade: the client's key and the protocol's fixed text,
// hashed with SHA-1, in Base64.
QByteArray RawService::acceptKey() const
{
    for (const QByteArray &line : mHandshake.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "sec-websocket-key") {
            return QCryptographicHash::hash(line.mid(colon + 1).trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                            QCryptographicHash::Sha1).toBase64();
        }
    }
    return QByteArray();
}
