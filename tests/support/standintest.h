// SPDX-License-Identifier: MIT
#ifndef STANDINTEST_H
#define STANDINTEST_H

#include "standinoptions.h"

// The stand-in service inside a client test's own process.
namespace StandinTest {

// The credentials the in-process stand-in expects.
inline const QString ClientId = QStringLiteral("test-client-id");
inline const QString ClientSecret = QStringLiteral("test-client-secret");

// Options with a certificate of the test set and the credentials above,
// misbehaving in no way until the test says so.
StandinOptions standinOptions(const QString &certificate = QStringLiteral("server"));

} // namespace StandinTest

#endif // STANDINTEST_H
