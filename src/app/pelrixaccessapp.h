// SPDX-License-Identifier: MIT
#ifndef PELRIXACCESSAPP_H
#define PELRIXACCESSAPP_H

#include <chrono>

// One run of the tool: the application object, the command handler and the
// event loop. Returns the exit status. waitTimeout bounds each wait on the
// service; the installed program passes the build's setting, and the tests
// build a copy with a short one.
int runPelrixAccess(int &argc, char **argv, std::chrono::milliseconds waitTimeout);

#endif // PELRIXACCESSAPP_H
