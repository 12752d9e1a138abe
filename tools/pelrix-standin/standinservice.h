// SPDX-License-Identifier: MIT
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

    // The largest preload. The addresses come from the IPv4 benchmark range
    // 198.18.0.0/15 (without its first and last address), then from the
    // IPv6 one, 2001:2::/48.
    static constexpr int MaxPreload = 1000000;

    // checkCredentials false carries out requests whatever credentials they
    // carry, for clients that do not hold the tool's.
    StandinService(const QString &clientId, const QString &clientSecret, int preload, bool checkCredentials = true);

    // The complete answer to one request text, its id echoed.
    QJsonObject answer(const QString &request);
    QStringList allowList() const;

private:
    QJsonObject carryOut(const QJsonObject &request);
    QJsonObject remoteIp(const QJsonObject &params);
    bool hasValidCredentials(const QJsonObject &params) const;

    QString mClientId;
    QString mClientSecret;
    bool mCheckCredentials;
    QStringList mAllowList;
};

#endif // STANDINSERVICE_H
