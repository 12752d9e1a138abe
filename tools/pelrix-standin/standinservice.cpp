// SPDX-License-Identifier: MIT
#include "standinservice.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonObject result(const QString &command, QJsonObject members)
{
    members.insert("command"_L1, command);
    return QJsonObject{ { "result"_L1, members } };
}

QJsonObject error(StandinService::ErrorCode code, const QString &message)
{
    return QJsonObject{ { "error"_L1, QJsonObject{ { "code"_L1, int(code) }, { "message"_L1, message } } } };
}

} // namespace

StandinService::StandinService(const QString &clientId, const QString &clientSecret, int preload,
                               bool checkCredentials)
    : mClientId(clientId)
    , mClientSecret(clientSecret)
    , mCheckCredentials(checkCredentials)
{
    const quint32 first = QHostAddress(u"198.18.0.1"_s).toIPv4Address();
    const int ipv4Count = 131070;
    mAllowList.reserve(preload);
    for (int i = 0; i < qMin(preload, ipv4Count); ++i)
        mAllowList.append(QHostAddress(first + quint32(i)).toString());
    Q_IPV6ADDR address = QHostAddress(u"2001:2::"_s).toIPv6Address();
    for (int i = ipv4Count; i < preload; ++i) {
        const quint32 number = quint32(i - ipv4Count + 1);
        address[13] = quint8(number >> 16);
        address[14] = quint8(number >> 8);
        address[15] = quint8(number);
        mAllowList.append(QHostAddress(address).toString());
    }
}

QJsonObject StandinService::answer(const QString &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.toUtf8());
    QJsonObject reply;
    QJsonValue id;
    if (document.isObject()) {
        reply = carryOut(document.object());
        id = document.object().value("id"_L1);
    } else {
        reply = error(ParseError, u"Request is not a JSON object"_s);
    }
    reply.insert("id"_L1, id.isUndefined() ? QJsonValue() : id);
    reply.insert("jsonrpc"_L1, u"2.0"_s);
    return reply;
}

QStringList StandinService::allowList() const
{
    return mAllowList;
}

QJsonObject StandinService::carryOut(const QJsonObject &request)
{
    if (request.value("method"_L1).toString() != "remoteIp"_L1)
        return error(MethodNotFound, u"Unknown method"_s);
    const QJsonObject params = request.value("params"_L1).toObject();
    if (!hasValidCredentials(params))
        return error(InvalidCredentials, u"Invalid client credentials"_s);
    return remoteIp(params);
}

QJsonObject StandinService::remoteIp(const QJsonObject &params)
{
    const QString command = params.value("command"_L1).toString();
    if (command == "list"_L1)
        return result(command, QJsonObject{ { "data"_L1, QJsonArray::fromStringList(mAllowList) } });
    if (command == "clear"_L1) {
        mAllowList.clear();
        return result(command, QJsonObject{ { "message"_L1, u"Allow-list cleared"_s } });
    }
    if (command != "accept"_L1 && command != "deny"_L1)
        return error(InvalidParams, u"Unknown command"_s);

    const QString addressText = params.value("ipAddress"_L1).toString();
    if (addressText.isEmpty())
        return error(InvalidParams, u"Missing IP address"_s);
    const QHostAddress address(addressText);
    if (address.isNull())
        return error(InvalidParams, u"Invalid IP address"_s);

    // Stored in canonical form, so that two spellings are one entry.
    const QString canonical = address.toString();
    QString message;
    if (command == "accept"_L1) {
        if (!mAllowList.contains(canonical))
            mAllowList.append(canonical);
        message = u"Address accepted"_s;
    } else {
        mAllowList.removeAll(canonical);
        message = u"Address denied"_s;
    }
    return result(command, QJsonObject{ { "ipAddress"_L1, canonical }, { "message"_L1, message } });
}

bool StandinService::hasValidCredentials(const QJsonObject &params) const
{
    if (!mCheckCredentials)
        return true;
    return !mClientId.isEmpty() && !mClientSecret.isEmpty()
        && params.value("clientId"_L1).toString() == mClientId
        && params.value("clientSecret"_L1).toString() == mClientSecret;
}
