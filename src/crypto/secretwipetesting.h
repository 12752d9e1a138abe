// SPDX-License-Identifier: MIT
#ifndef SECRETWIPETESTING_H
#define SECRETWIPETESTING_H

#include <QByteArray>
#include <QList>
#include <QString>

// What wipeSecret() overwrote, each text and each byte array as it was just
// before, in the order of the calls.
struct WipedSecrets
{
    QList<QString> texts;
    QList<QByteArray> bytes;
};

// Test seam: from startRecordingWipesForTesting() on, every wipeSecret() that
// overwrites something first keeps a copy of it, until
// takeRecordedWipesForTesting() hands the copies over and stops. It shows
// that a piece of code wipes the copies it made itself, which a look into
// freed memory cannot tell from the framework's own. One thread only.
// Compiled only into pelrix_crypto_testseams, which tests link; the programs
// never have it.
void startRecordingWipesForTesting();
WipedSecrets takeRecordedWipesForTesting();

#endif // SECRETWIPETESTING_H
