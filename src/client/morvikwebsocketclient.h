// SPDX-License-Identifier: MIT
#ifndef MORVIKWEBSOCKETCLIENT_H
#define MORVIKWEBSOCKETCLIENT_H

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QSslError>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class FrameworkRefusalWitness;
class QSslSocket;
class QWebSocket;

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

    // The largest message taken from the service, in UTF-8 bytes; a socket
    // made after the change uses it. The build setting PELRIX_MAX_ANSWER_BYTES
    // is the default.
    qint64 maxAnswerBytes() const;
    void setMaxAnswerBytes(qint64 bytes);
    // True once the client or the framework refused a message on the current
    // socket, as larger than maxAnswerBytes or as costing more memory than a
    // run may use, and closed the connection. A close of the service's own,
    // whatever its code and reason, is no refusal.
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
    void onTextFrameReceived(const QString &frame, bool isLastFrame);
    void onTextMessageReceived(const QString &message);
    void timeoutCheckService();

public:
    Q_INVOKABLE void open();
    Q_INVOKABLE void restart();
    Q_INVOKABLE QString getServerDomain() const;
    Q_INVOKABLE void setServerDomain(const QString &domain);

private:
    Q_DISABLE_COPY(MorvikWebsocketClient)

    // Emits the signal that a received message calls for, or logs it.
    void dispatchMessage(const QString &text, const QJsonObject &object);
    // Starts the count of the message being received anew.
    void clearMessageBytes();
    // Ends a connection whose service no longer reads, or whose next frame is
    // longer than what is left of the cap.
    void checkTransfer(const QSslSocket *secure);
    // Lets the socket hold no more than the next frame of the message may
    // take.
    void limitNextFrame();
    // Counts the bytes of a frame against the cap, and refuses the message
    // once they pass it.
    void takeFrame(qint64 bytes, bool isLastFrame);
    // Stops taking anything from the connection and closes it as "too much
    // data".
    void refuseMessage();

    QSharedPointer<QWebSocket> mWebSocket;
    QString mJsonRpcVersion;
    bool mIsConnected;
    // UTF-8 bytes of the message being received, as the service sent them.
    qint64 mMessageBytes = 0;
    qint64 mMaxAnswerBytes;
    bool mIsAnswerTooLarge = false;
    // When the service last sent any bytes, in nanoseconds of the steady
    // clock; -1 before the first.
    std::atomic<qint64> mLastReceivedNs{ -1 };
    QString mServerDomain;
    QString mServerPort;
    // The message being dispatched and its parsed object, empty between
    // dispatches.
    QString mDispatchedText;
    QJsonObject mDispatchedObject;
    // Tells the framework's own refusal of a frame from a service's close.
    const std::unique_ptr<FrameworkRefusalWitness> mRefusalWitness;
    bool mRefusalWitnessInstalled = false;
};

#endif // MORVIKWEBSOCKETCLIENT_H
