// SPDX-License-Identifier: MIT
#ifndef SECRETWIPE_H
#define SECRETWIPE_H

#include <QByteArray>
#include <QString>

#include <string.h>

// Best-effort wipe of a secret once it is no longer needed: the characters are
// overwritten in place, with a write the compiler may not drop. A text that
// shares its characters with another is detached first, so the other keeps
// them, and only the new copy is wiped. Copies made elsewhere (inside the
// framework, by earlier reallocations) are out of reach.
inline void wipeSecret(QString &text)
{
    if (!text.isEmpty())
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
}

inline void wipeSecret(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
}

#endif // SECRETWIPE_H
