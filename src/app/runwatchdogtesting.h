// SPDX-License-Identifier: MIT
#ifndef RUNWATCHDOGTESTING_H
#define RUNWATCHDOGTESTING_H

// Test seam: every RunWatchdog::start() of the process fails from now on, as
// when no thread can be made, so that a test sees the main thread's timer end
// the run alone. Compiled only into pelrix_app_testseams, which test copies of
// the tool link; the programs never have it.
void preventWatchdogStartForTesting();

#endif // RUNWATCHDOGTESTING_H
