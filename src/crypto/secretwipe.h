// SPDX-License-Identifier: MIT
#ifndef SECRETWIPE_H
#define SECRETWIPE_H

#include <QByteArray>
#include <QString>

// Best-effort wipe of a secret once it is no longer needed: the characters are
// overwritten in place, with a write the compiler may not drop. A text that
// shares its characters with another is detached first, so the other keeps
// them, and only the new copy is wiped. Copies made elsewhere (inside the
// framework, by earlier reallocations) are out of reach.
void wipeSecret(QString &text);
void wipeSecret(QByteArray &bytes);

#endif // SECRETWIPE_H
