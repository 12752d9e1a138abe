#ifndef RAWSERVICE_H
#define RAWSERVICE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslServer>

class QTcpSocket;

// A service on the tool's port that does the TLS and WebSocket handshakes
// itself and, once the request has arrived, writes what it is given: the
// pieces one after another, a pause between two, and maybe the last one
// again and again until the client goes away. The frames come from
// websocketframes.h, malformed ones too.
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
    };

    RawService(Upgrade upgrade, const Delivery &delivery);

    bool isListening() const { return mServer.isListening(); }

private:
    void onReadyRead(QTcpSocket *socket);
    void startDelivery(QTcpSocket *socket);
    void writeNext(QTcpSocket *socket);
    QByteArray acceptKey() const;

    QSslServer mServer;
    Upgrade mUpgrade;
    Delivery mDelivery;
    qsizetype mNext = 0;
    QByteArray mHandshake;
    bool mUpgraded = false;
};

#endif // RAWSERVICE_H
