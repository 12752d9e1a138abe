// SPDX-License-Identifier: MIT
#ifndef MORVIKWEBSOCKETCLIENT_H
#define MORVIKWEBSOCKETCLIENT_H

#include "messagecost.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSslError>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

class QWebSocket;
class SecureTransport;

// The process-wide client of the local Pelrix service: one secure WebSocket,
// its connection state, request sending and the dispatch of what arrives.
class MorvikWebsocketClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnectedSocket READ isConnectedSocket NOTIFY isConnectedSocketChanged)
    Q_PROPERTY(QString serverDomain READ getServerDomain WRITE setServerDomain NOTIFY serverDomainChanged)

public:
    explicit MorvikWebsocketClient(QObject *parent = nullptr);
    ~MorvikWebsocketClient() override;

    static MorvikWebsocketClient *instance();

    bool isConnectedSocket();
    QString serverUrl() const;
    void closeSocket();
    QString localhost();
    bool isHostsFileGood();

    QJsonObject createHeaderForRequest(const QString &method, int id);
    int sendTextMessage(const QJsonObject &params, int streamType, const QString &method, bool withParams);
    int requestDeviceData(const QString &token, const QString &sessionId, const QString &streamName, bool subscribe);

    // The top-level object of a received message text. While that very text
    // is being dispatched it is the object parsed for the dispatch, so a
    // receiver does not parse a long answer a second time; otherwise the text
    // is parsed now. Text that is not a JSON object gives an empty object.
    QJsonObject messageObject(const QString &message) const;

    // The largest message taken from the service, in UTF-8 bytes, from the
    // next message on; each open() lowers it for its socket when the
    // process's limits leave no room for an answer that large, and fails the
    // attempt at once, as one that never connected, when they leave no room
    // for a connection. The build setting PELRIX_MAX_ANSWER_BYTES is the
    // default.
    qint64 maxAnswerBytes() const;
    void setMaxAnswerBytes(qint64 bytes);
    // True once the client refused a message on the current socket, as larger
    // than the cap or as costing more memory than a run may use, and dropped
    // the connection. A close of the service's own, whatever its code and
    // reason, is no refusal.
    bool isAnswerTooLarge() const;
    // When the service last sent any bytes on the current socket, a piece of
    // a frame included; none before the first. Any thread may ask.
    std::optional<std::chrono::steady_clock::time_point> lastReceived() const;

signals:
    void socketUpdateNewEvent(const QString &message, int requestID);
    void socketUpdateNewData(const QString &message, int dataType);
    void socketUpdateNewWarning(int code, const QJsonObject &content);
    void isConnectedSocketChanged(bool sIsConnected);
    void hostsFileNotGood();
    void connectToRemotePelrixFailed(const QString &message);
    void serverDomainChanged(const QString &serverDomain);

private slots:
    void initQWebSocket();
    void onConnected();
    void onDisconnected();
    void onSslErrors(const QList<QSslError> &errors);
    void onTextMessageReceived(const QString &message);
    void onTextFrameReceived(const QString &message, bool isLastFrame);
    void timeoutCheckService();

public:
    Q_INVOKABLE void open();
    Q_INVOKABLE void restart();
    Q_INVOKABLE QString getServerDomain() const;
    Q_INVOKABLE void setServerDomain(const QString &domain);

private:
    Q_DISABLE_COPY(MorvikWebsocketClient)

    // Parses a whole message and emits the signal it calls for, or logs it.
    void dispatchMessage(const QString &text);
    void emitForMessage(const QString &text, const QJsonObject &object);
    // Empties the buffer of the message being received, and its count.
    void clearFrameBuffer();
    // Ends a connection whose service no longer reads, or whose next frame is
    // longer than what is left of the cap.
    void checkTransfer();
    // Lets the socket hold no more than the next frame of the message may
    // take.
    void limitNextFrame();
    // Counts a frame against the cap; false when the message is refused, now
    // or before.
    bool takeFrame(qint64 bytes, bool isLastFrame);
    // Stops taking anything from the connection and drops it.
    void refuseMessage();

    QSharedPointer<QWebSocket> mWebSocket;
    QString mJsonRpcVersion;
    bool mIsConnected;
    QString mFrameBuffer;
    QString mServerDomain;
    QString mServerPort;

    qint64 mMaxAnswerBytes;
    // The message being received against the cap of the current socket.
    MessageCost::Intake mIntake;
    // False when the process's limits leave too little room for a connection
    // at all: open() then fails the attempt without connecting.
    bool mHasRoomToConnect = true;
    bool mIsAnswerTooLarge = false;
    // When the service last sent any bytes, in nanoseconds of the steady
    // clock; -1 before the first.
    std::atomic<qint64> mLastReceivedNs{ -1 };
    QPointer<SecureTransport> mTransport;
    // The message being dispatched and its parsed object, empty between
    // dispatches.
    QString mDispatchedText;
    QJsonObject mDispatchedObject;
};

#endif // MORVIKWEBSOCKETCLIENT_H
