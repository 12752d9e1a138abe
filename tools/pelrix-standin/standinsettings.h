// SPDX-License-Identifier: MIT
#ifndef STANDINSETTINGS_H
#define STANDINSETTINGS_H

#include <QString>

struct StandinOptions;

// The service's settings taken from a build's settings file (the CMake
// initial-cache file of a provisioned build), so that the stand-in answers a
// tool built with it: the endpoint path and the plain client credentials.
namespace StandinSettings {

// Reads the file's `set(NAME "value" ...)` lines. A service setting the file
// does not set keeps this build's value, as in CMake. Returns a message,
// naming the file and the setting but never a value, when the file cannot be
// read or a value is unusable; the options are then unchanged.
QString read(const QString &fileName, StandinOptions &options);

} // namespace StandinSettings

#endif // STANDINSETTINGS_H
