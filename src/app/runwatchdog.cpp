#include "runwatchdog.h"

#include "consoleoutput.h"
#include "exitstatus.h"

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The silence bound moves with every piece of the answer, which nothing
// announces to this thread: it looks again this often.
constexpr std::chrono::milliseconds LookInterval{ 200 };

} // namespace

RunWatchdog::RunWatchdog(std::chrono::milliseconds bound, int ceilingFactor,
                         std::function<qint64()> msecsSinceLastFrame)
    : mBound(bound)
    , mCeiling(bound * ceilingFactor)
    , mMsecsSinceLastFrame(std::move(msecsSinceLastFrame))
{
}

RunWatchdog::~RunWatchdog()
{
    stop();
    if (mThread.joinable())
        mThread.join();
}

void RunWatchdog::start()
{
    mStarted = Clock::now();
    mThread = std::thread(&RunWatchdog::watch, this);
}

void RunWatchdog::requestSent()
{
    const std::lock_guard lock(mMutex);
    mRequestSent = Clock::now();
    mIsRequestSent = true;
}

void RunWatchdog::stop()
{
    {
        const std::lock_guard lock(mMutex);
        mIsStopped = true;
    }
    mChanged.notify_all();
}

void RunWatchdog::watch()
{
    std::unique_lock lock(mMutex);
    const Clock::time_point ceiling = mStarted + mCeiling + Grace;
    while (!mIsStopped) {
        const Clock::time_point now = Clock::now();
        Clock::time_point waitStart = mStarted;
        if (mIsRequestSent) {
            waitStart = mRequestSent;
            const qint64 silence = mMsecsSinceLastFrame();
            if (silence >= 0)
                waitStart = std::max(waitStart, now - std::chrono::milliseconds(silence));
        }
        const Clock::time_point bound = waitStart + mBound + Grace;
        if (now >= bound || now >= ceiling) {
            const QString line = mIsRequestSent || now >= ceiling ? u"Error: No answer from Pelrix service."_s
                                                                  : u"Error: Cannot connect to Pelrix service."_s;
            lock.unlock();
            if (writeStandardOutputLineBeforeResult(line))
                std::_Exit(ExitStatus::Success);
            return;
        }
        mChanged.wait_until(lock, std::min({ bound, ceiling, now + LookInterval }));
    }
}
