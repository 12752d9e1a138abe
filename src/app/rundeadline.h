// SPDX-License-Identifier: MIT
#ifndef RUNDEADLINE_H
#define RUNDEADLINE_H

#include <QLatin1StringView>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// When a run ends if nothing else ends it first, and with which line: the one
// rule that the command handler's timer and the watchdog thread both follow.
//
// The wait bound first limits the wait for the connection, then the silence
// before the answer: any bytes from the service start it anew, a frame still
// arriving included. Whatever arrives, the ceiling, CeilingFactor times the
// bound after start(), ends the run. At the bound or the ceiling the run ends
// with the line of what it was waiting for, whatever it has written before
// (the log lines of -V too): the connection's line until the request is out,
// however late the run is first looked at (stopped, or starved of CPU), and
// the answer's line after. A result that has begun is left to its reader:
// the output refuses the line then (consoleoutput.h, beginResult).
//
// Any thread may use it.
class RunDeadline
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    // When the service last sent any bytes, if it has.
    using LastReceived = std::function<std::optional<TimePoint>()>;

    static constexpr int CeilingFactor = 4;
    // How long after the bound or the ceiling the hard deadline lies, so that
    // the main thread's own timer comes first.
    static constexpr std::chrono::milliseconds Grace{ 1000 };

    struct Decision
    {
        // The line that ends the run now; none while it goes on.
        std::optional<QLatin1StringView> line;
        // When to look again while the run goes on; none once it has ended.
        std::optional<TimePoint> next;
    };

    RunDeadline(std::chrono::milliseconds bound, LastReceived lastReceived,
                std::function<TimePoint()> now = Clock::now);

    TimePoint now() const;
    // The wait for the connection begins now.
    void start();
    // The request is out: from now on the bound is on the silence.
    void requestSent();

    // What the run does now, when it is judged grace after its bound and its
    // ceiling.
    Decision decide(std::chrono::milliseconds grace = {}) const;

private:
    const std::chrono::milliseconds mBound;
    const LastReceived mLastReceived;
    const std::function<TimePoint()> mNow;
    mutable std::mutex mMutex;
    TimePoint mStarted;
    std::optional<TimePoint> mRequestSent;
};

#endif // RUNDEADLINE_H
