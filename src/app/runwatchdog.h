// SPDX-License-Identifier: MIT
#ifndef RUNWATCHDOG_H
#define RUNWATCHDOG_H

#include <QLatin1StringView>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class RunDeadline;

// Ends a run from a thread of its own at its hard deadline, RunDeadline::Grace
// after the bound or the ceiling, when the main thread has not ended it by
// then: the framework may keep that thread busy for as long as a service
// likes.
class RunWatchdog
{
public:
    // Ends the run with its line.
    using EndRun = std::function<void(QLatin1StringView line)>;

    // endRun by default writes the line, unless the result has begun, and
    // then ends the process at once with status Success.
    explicit RunWatchdog(const RunDeadline &deadline, EndRun endRun = endProcess);
    // Stops the thread. One that has not stopped within StopWait, as when it
    // is still ending the run, is not waited for: the process ends there, as
    // exitRunNow ends it with status Success, the status of a run whose
    // event loop has ended.
    ~RunWatchdog();

    // Starts the thread. A thread that cannot start, for want of memory or
    // of threads, leaves the run to the main thread's timer: false.
    bool start();
    // Looks at the deadline again now, for a deadline whose clock does not
    // move as the real one does (a test's).
    void recheck();
    // Whether the thread is still watching: it stops once it has offered the
    // run its line.
    bool isWatching() const;

    static void endProcess(QLatin1StringView line);

    // The thread only waits and writes one line: a small stack is enough,
    // and reserves little of the address space.
    static constexpr unsigned StackSize = 128 * 1024;
    // How long the teardown waits for the thread to stop.
    static constexpr std::chrono::milliseconds StopWait{ 1000 };

private:
    void watch();

    const RunDeadline &mDeadline;
    const EndRun mEndRun;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mIsStopped = false;
    std::unique_ptr<QThread> mThread;
};

#endif // RUNWATCHDOG_H
