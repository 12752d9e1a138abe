// SPDX-License-Identifier: MIT
#include "securetransport.h"

#include <QSslSocket>
#include <QWebSocket>

SecureTransport::SecureTransport(QWebSocket *socket)
    : QObject(socket)
    , mSecure(socket->findChild<QSslSocket *>(QString(), Qt::FindDirectChildrenOnly))
{
    if (mSecure)
        connect(mSecure.data(), &QSslSocket::readyRead, this, &SecureTransport::received);
}

bool SecureTransport::isAttached() const
{
    return !mSecure.isNull();
}

qint64 SecureTransport::unsentBytes() const
{
    return mSecure ? mSecure->bytesToWrite() + mSecure->encryptedBytesToWrite() : 0;
}

bool SecureTransport::isReadBufferFull() const
{
    return mSecure && mSecure->readBufferSize() > 0 && mSecure->bytesAvailable() >= mSecure->readBufferSize();
}
