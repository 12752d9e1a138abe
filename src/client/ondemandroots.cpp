// SPDX-License-Identifier: MIT
#include "ondemandroots.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

// The framework's private API: no public call tells the back end that roots
// may be looked up on demand (docs/trust-store-lookup.md says why it is needed
// and when it can go). This file is its only user.
#include <QtNetwork/private/qsslsocket_p.h>

namespace {

// An OpenSSL hash entry: eight lowercase hexadecimal digits, a dot, a digit.
// Matched by hand: a wildcard filter would cost a regular expression.
bool isHashEntry(QStringView name)
{
    if (name.size() != 10 || name.at(8) != u'.' || name.at(9) < u'0' || name.at(9) > u'9')
        return false;
    return std::all_of(name.begin(), name.begin() + 8, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

} // namespace

namespace OnDemandRoots {

bool enableWhereHashed()
{
    // The back end's own check at start-up, with links followed as Qt 6.4
    // follows them. update-ca-certificates makes every hash entry a symbolic
    // link, and Qt 6.8 lists the folders without following links, so there
    // it never sees one and parses the whole store instead. The names are
    // matched first, so that only a hash entry is looked at on the disk.
    const QList<QByteArray> folders = QSslSocketPrivate::unixRootCertDirectories();
    for (const QByteArray &folder : folders) {
        QDirIterator entries(QString::fromLocal8Bit(folder), QDir::AllEntries | QDir::System | QDir::Hidden);
        while (entries.hasNext()) {
            entries.next();
            if (isHashEntry(entries.fileName()) && entries.fileInfo().isFile()) {
                QSslSocketPrivate::setRootCertOnDemandLoadingSupported(true);
                return true;
            }
        }
    }
    return false;
}

} // namespace OnDemandRoots
