// SPDX-License-Identifier: MIT
#include "frameworkenvironment.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstring>

#include <unistd.h>

void ignoreFrameworkEnvironment()
{
    // Names first: removing a variable changes the list being read.
    QList<QByteArray> names;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "QT_", 3) != 0)
            continue;
        const char *const equals = std::strchr(*entry, '=');
        names.append(equals ? QByteArray(*entry, equals - *entry) : QByteArray(*entry));
    }
    for (const QByteArray &name : names)
        qunsetenv(name.constData());
    qputenv("QT_NO_GLIB", "1");
}
