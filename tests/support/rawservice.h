// SPDX-License-Identifier: MIT
#ifndef RAWSERVICE_H
#define RAWSERVICE_H

#include "websocketframes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslServer>

class QTcpSocket;

// A service on the tool's port that does the TLS and WebSocket handshakes
// itself and, once the request has arrived, writes what it is given: the
// pieces one after another, a pause between two, and maybe the last one
// again and again until the client goes away. Every connection gets the
// same. The frames come from websocketframes.h, malformed ones too.
class RawService : public QObject
{
    Q_OBJECT

public:
    // What it does with the upgrade request: grant it, refuse it, never
    // answer, or begin to grant it and then send the delivery as header lines
    // that never end.
    enum Upgrade { Granted, Refused, Unanswered, EndlessHeader };

    struct Delivery
    {
        QList<QByteArray> pieces;
        int pauseMs = 0;          // 0: the next piece once the client has read the last
        bool repeatLast = false;
        bool hangUp = false;      // disconnect once everything is written
        bool stopsReading = false; // read nothing of the client's after the request

        // The options by name, for a delivery written in one expression.
        Delivery &pausing(int ms) { pauseMs = ms; return *this; }
        Delivery &repeatingLast() { repeatLast = true; return *this; }
        Delivery &hangingUp() { hangUp = true; return *this; }
        Delivery &notReading() { stopsReading = true; return *this; }
    };

    RawService(Upgrade upgrade, const Delivery &delivery);

    bool isListening() const { return mServer.isListening(); }
    // How many requests clients sent.
    int requests() const { return mRequests; }
    // What clients sent after their request, frame by frame.
    const QList<WebSocketFrames::ClientFrame> &framesAfterRequest() const { return mFramesAfterRequest; }

private:
    struct Connection
    {
        QByteArray handshake;
        bool upgraded = false;
        QByteArray received; // after the upgrade, not yet a whole frame
        bool requested = false;
        qsizetype next = 0; // the piece to write next
    };

    void onReadyRead(QTcpSocket *socket);
    void startDelivery(QTcpSocket *socket);
    void writeNext(QTcpSocket *socket);
    static QByteArray acceptKey(const QByteArray &handshake);

    QSslServer mServer;
    Upgrade mUpgrade;
    Delivery mDelivery;
    QHash<QTcpSocket *, Connection> mConnections;
    QList<WebSocketFrames::ClientFrame> mFramesAfterRequest;
    int mRequests = 0;
};

#endif // RAWSERVICE_H
