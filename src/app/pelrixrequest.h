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
};

#endif // PELRIXREQUEST_H
