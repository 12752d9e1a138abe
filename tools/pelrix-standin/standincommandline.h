// SPDX-License-Identifier: MIT
#ifndef STANDINCOMMANDLINE_H
#define STANDINCOMMANDLINE_H

#include <QString>

class QCoreApplication;
struct StandinOptions;

// The stand-in's command line.
namespace StandinCommandLine {

// Fills in options from the application's arguments. Help and version end
// the process as usual; any other problem comes back as a message, and the
// options are then incomplete.
QString parse(const QCoreApplication &app, StandinOptions &options);

} // namespace StandinCommandLine

#endif // STANDINCOMMANDLINE_H
