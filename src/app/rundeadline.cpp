// SPDX-License-Identifier: MIT
#include "rundeadline.h"

#include "errorlines.h"

#include <algorithm>

RunDeadline::RunDeadline(std::chrono::milliseconds bound, LastReceived lastReceived,
                         std::function<TimePoint()> now)
    : mBound(bound)
    , mLastReceived(std::move(lastReceived))
    , mNow(std::move(now))
    , mStarted(mNow())
{
}

RunDeadline::TimePoint RunDeadline::now() const
{
    return mNow();
}

void RunDeadline::start()
{
    const TimePoint at = mNow();
    const std::lock_guard lock(mMutex);
    mStarted = at;
}

void RunDeadline::requestSent()
{
    const TimePoint at = mNow();
    const std::lock_guard lock(mMutex);
    mRequestSent = at;
}

RunDeadline::Decision RunDeadline::decide(std::chrono::milliseconds grace) const
{
    const std::optional<TimePoint> received = mLastReceived();
    const TimePoint now = mNow();
    const std::lock_guard lock(mMutex);
    // Bytes of the handshake are no answer: the silence counts from the
    // request at the earliest.
    TimePoint waitStart = mStarted;
    if (mRequestSent)
        waitStart = received ? std::max(*mRequestSent, *received) : *mRequestSent;
    const TimePoint end = std::min(waitStart + mBound, mStarted + mBound * CeilingFactor) + grace;
    if (now < end)
        return { std::nullopt, end };
    return { mRequestSent ? ErrorLines::NoAnswer : ErrorLines::CannotConnect, std::nullopt };
}
