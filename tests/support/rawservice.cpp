// SPDX-License-Identifier: MIT
#include "rawservice.h"

#include "pelrixtool.h"
#include "testcertificates.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QTimer>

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
    mServer.listen(QHostAddress::LocalHost, PelrixTool::Port);
}

void RawService::onReadyRead(QTcpSocket *socket)
{
    Connection &connection = mConnections[socket];
    if (connection.upgraded) {
        connection.received += socket->readAll();
        while (const auto frame = WebSocketFrames::takeClientFrame(connection.received)) {
            if (connection.requested) {
                mFramesAfterRequest.append(*frame);
                continue;
            }
            connection.requested = true;
            ++mRequests;
            startDelivery(socket);
            if (mDelivery.stopsReading)
                return;
        }
        return;
    }
    connection.handshake += socket->readAll();
    if (!connection.handshake.contains("\r\n\r\n"))
        return;
    switch (mUpgrade) {
    case Unanswered:
        return;
    case Refused:
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Granted:
        connection.upgraded = true;
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + acceptKey(connection.handshake) + "\r\n\r\n");
        return;
    case EndlessHeader:
        socket->write("HTTP/1.1 101 Switching Protocols\r\n");
        startDelivery(socket);
        return;
    }
}

void RawService::startDelivery(QTcpSocket *socket)
{
    if (mDelivery.stopsReading) {
        // What the client sends from now on stays in the kernel's buffers,
        // which fill up.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->setReadBufferSize(1);
    }
    if (mDelivery.pauseMs == 0) {
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encryptedBytesWritten, this, [this, socket] {
            if (socket->bytesToWrite() < WriteAhead)
                writeNext(socket);
        });
    }
    writeNext(socket);
}

void RawService::writeNext(QTcpSocket *socket)
{
    qsizetype &next = mConnections[socket].next;
    do {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (next >= mDelivery.pieces.size()) {
            if (!mDelivery.repeatLast || mDelivery.pieces.isEmpty()) {
                if (mDelivery.hangUp)
                    socket->disconnectFromHost();
                return;
            }
            next = mDelivery.pieces.size() - 1;
        }
        socket->write(mDelivery.pieces.at(next++));
    } while (mDelivery.pauseMs == 0 && socket->bytesToWrite() < WriteAhead);
    if (mDelivery.pauseMs > 0)
        QTimer::singleShot(mDelivery.pauseMs, socket, [this, socket] { writeNext(socket); });
}

// The proof of the upgrade: the client's key and the protocol's fixed text,
// hashed with SHA-1, in Base64.
QByteArray RawService::acceptKey(const QByteArray &handshake)
{
    for (const QByteArray &line : handshake.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "sec-websocket-key") {
            return QCryptographicHash::hash(line.mid(colon + 1).trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                            QCryptographicHash::Sha1).toBase64();
        }
    }
    return QByteArray();
}
