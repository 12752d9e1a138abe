#ifndef RAWSERVICE_H
#define RAWSERVICE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QStringList>

class QTcpSocket;

// WebSocket frames as a service writes them, including ones no WebSocket
// server library would send.
namespace RawFrames {

// Frame opcodes, and the final-frame bit of the first byte.
enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xa };
constexpr quint8 Fin = 0x80;

// The request of the runs these services answer, what the tool prints for the
// answer, and the answer to the first request of a run as a service sends it.
inline const QStringList Accept = { QStringLiteral("ip"), QStringLiteral("accept"), QStringLiteral("192.0.2.10") };
inline const QByteArray Accepted = "192.0.2.10: Address accepted\n";
inline const QByteArray AcceptAnswer =
    R"({"id":120,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})";

// A server frame header: first byte as given, then the payload length in the
// shortest form (servers do not mask).
QByteArray frameHeader(quint8 firstByte, quint64 length);
QByteArray frame(quint8 opcode, const QByteArray &payload, bool final = true);
// A text message in frames of at most the given payload size.
QByteArray frames(const QByteArray &text, qsizetype size);
// The answer to the first request of a run, accepting 192.0.2.10, with a
// member "padding" that makes it the given size.
QByteArray hugeAnswer(qsizetype size);

} // namespace RawFrames

// A service on localhost:6868 that does the TLS and WebSocket handshakes
// itself and, once the request has arrived, writes what it is given: the
// pieces one after another, a pause between two, and maybe the last one
// again and again until the client goes away.
class RawService : public QObject
{
    Q_OBJECT

public:
    enum Upgrade { Accepted, Refused, NeverAnswered };

    struct Delivery
    {
        QList<QByteArray> pieces;
        int pauseMs = 0;          // 0: the next piece once the client has read the last
        bool repeatLast = false;
        bool hangUp = false;      // disconnect once everything is written
    };

    RawService(Upgrade upgrade, const Delivery &delivery);

    bool isListening() const { return mServer.isListening(); }

private:
    void onReadyRead(QTcpSocket *socket);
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
