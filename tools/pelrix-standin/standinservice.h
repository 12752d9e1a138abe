#ifndef STANDINSERVICE_H
#define STANDINSERVICE_H

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The service side of "remoteIp": an allow-list kept in memory and the
// JSON-RPC answer to each request.
class StandinService
{
public:
    // Error codes of the answers.
    enum ErrorCode {
        InvalidCredentials = -32001,
        InvalidParams = -32602,
        MethodNotFound = -32601,
        ParseError = -32700,
    };

    // The largest preload: the benchmark range 198.18.0.0/15 without its
    // first and last address.
    static constexpr int MaxPreload = 131070;

    StandinService(const QString &clientId, const QString &clientSecret, int preload);

    // The complete answer to one request text, its id echoed.
    QJsonObject answer(const QString &request);
    QStringList allowList() const;

private:
    QJsonObject carryOut(const QJsonObject &request);
    QJsonObject remoteIp(const QJsonObject &params);
    bool hasValidCredentials(const QJsonObject &params) const;

    QString mClientId;
    QString mClientSecret;
    QStringList mAllowList;
};

#endif // STANDINSERVICE_H
