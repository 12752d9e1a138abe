// SPDX-License-Identifier: MIT
#ifndef STANDINSERVER_H
#define STANDINSERVER_H

#include "standinoptions.h"
#include "standinservice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QJsonObject;
class QTcpServer;
class QWebSocket;
class QWebSocketServer;

// A stand-in for the Pelrix service: a secure WebSocket server on
// localhost:6868 that answers "remoteIp" requests at the endpoint path of the
// build, and misbehaves on request as its options say.
class StandinServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 6868;
    static constexpr std::chrono::milliseconds HandshakeTimeout{120000};

    explicit StandinServer(const StandinOptions &options, QObject *parent = nullptr);
    ~StandinServer() override;

    // Starts listening; on failure errorString() says why.
    bool listen();
    QString errorString() const;
    QUrl url() const;
    QStringList allowList() const;
    // WebSocket connections accepted and not yet ended.
    int connectionCount() const;

signals:
    // Every request text, as it arrived.
    void requestReceived(const QString &request);

private:
    Q_DISABLE_COPY(StandinServer)

    bool listenSecure();
    bool listenWithoutHandshake();
    void onNewConnection();
    void onRequest(QWebSocket *socket, const QString &request);
    // Sends one text message, in frames of at most --frame-size bytes when set.
    void send(QWebSocket *socket, const QString &message);
    QJsonObject answerFor(const QString &request);

    StandinOptions mOptions;
    StandinService mService;
    QWebSocketServer *mWebSocketServer;
    QTcpServer *mTcpServer;
    QString mErrorString;
};

#endif // STANDINSERVER_H
