// SPDX-License-Identifier: MIT
#ifndef PELRIXREQUEST_H
#define PELRIXREQUEST_H

#include <QJsonObject>
#include <QString>

// The one request of a run: JSON-RPC method, params object and the type code
// that goes into the request id.
struct PelrixRequest
{
    QString method;
    QJsonObject params;
    int streamType = 0;

    // Adds the members "clientId" and "clientSecret" to params, replacing
    // any already there. Called on the copy that is sent, right before sending.
    void attachClientSecret();
};

#endif // PELRIXREQUEST_H
