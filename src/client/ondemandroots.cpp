// SPDX-License-Identifier: MIT
#include "ondemandroots.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QList>
#include <QString>
#include <QStringList>

// The framework's private API: no public call tells the back end that roots
// may be looked up on demand (docs/trust-store-lookup.md says why it is needed
// and when it can go). This file is its only user.
#include <QtNetwork/private/qsslsocket_p.h>

namespace OnDemandRoots {

bool enableWhereHashed()
{
    // The back end's own check at start-up, with links followed as Qt 6.4
    // follows them. update-ca-certificates makes every hash entry a symbolic
    // link, and Qt 6.8 lists the folders without following links, so there
    // it never sees one and parses the whole store instead.
    const QStringList hashEntry{QStringLiteral("[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].[0-9]")};
    const QList<QByteArray> folders = QSslSocketPrivate::unixRootCertDirectories();
    for (const QByteArray &folder : folders) {
        QDirIterator entries(QString::fromLocal8Bit(folder), hashEntry, QDir::Files);
        if (entries.hasNext()) {
            QSslSocketPrivate::setRootCertOnDemandLoadingSupported(true);
            return true;
        }
    }
    return false;
}

} // namespace OnDemandRoots
