#ifndef RUNWATCHDOG_H
#define RUNWATCHDOG_H

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends a run from a thread of its own once its wait bound or its ceiling has
// passed by a second, when the main thread has not ended it by then: the
// framework may keep that thread busy for as long as a service likes. It
// prints the line the bound would have printed and ends the process, unless
// the result has begun: a result that is being written is left to its reader.
class RunWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    // msecsSinceLastFrame: how long ago the last piece of the answer came,
    // -1 before the first; asked from the watchdog's thread.
    RunWatchdog(std::chrono::milliseconds bound, int ceilingFactor, std::function<qint64()> msecsSinceLastFrame);
    ~RunWatchdog();

    // The wait for the connection begins now.
    void start();
    // The request is out: from now on the bound is on the silence before the
    // answer.
    void requestSent();
    // The run has ended by itself.
    void stop();

    // How long after the bound or the ceiling the watchdog acts, so that the
    // main thread's own timers come first.
    static constexpr std::chrono::milliseconds Grace{ 1000 };

private:
    void watch();

    const std::chrono::milliseconds mBound;
    const std::chrono::milliseconds mCeiling;
    const std::function<qint64()> mMsecsSinceLastFrame;
    std::mutex mMutex;
    std::condition_variable mChanged;
    Clock::time_point mStarted;
    Clock::time_point mRequestSent;
    bool mIsRequestSent = false;
    bool mIsStopped = false;
    std::thread mThread;
};

#endif // RUNWATCHDOG_H
