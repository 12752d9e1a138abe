// SPDX-License-Identifier: MIT
#ifndef SECURETRANSPORT_H
#define SECURETRANSPORT_H

#include <QObject>
#include <QPointer>

class QSslSocket;
class QWebSocket;

// The secure socket that carries an opened QWebSocket. The framework tells
// of bytes only once they make a whole frame, and shows neither how much of
// a frame it holds nor what waits to be enciphered and sent; the socket it
// opens over is its child, and the one place where both can be seen.
class SecureTransport : public QObject
{
    Q_OBJECT

public:
    // Looks for the secure socket of a socket whose open() has been called;
    // lives as long as that socket.
    explicit SecureTransport(QWebSocket *socket);

    bool isAttached() const;
    // Bytes written and not yet sent, before and after enciphering.
    qint64 unsentBytes() const;
    // Whether the socket holds as much as its read buffer takes, which it
    // then stops reading.
    bool isReadBufferFull() const;

signals:
    // Bytes arrived, a piece of a frame too, and the framework has taken of
    // them what it could.
    void received();

private:
    QPointer<QSslSocket> mSecure;
};

#endif // SECURETRANSPORT_H
