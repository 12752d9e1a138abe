// SPDX-License-Identifier: MIT
#include "runwatchdog.h"

#include "consoleoutput.h"
#include "exitstatus.h"
#include "rundeadline.h"
#include "runwatchdogtesting.h"

#include <QDeadlineTimer>
#include <QThread>

RunWatchdog::RunWatchdog(const RunDeadline &deadline, EndRun endRun)
    : mDeadline(deadline)
    , mEndRun(std::move(endRun))
{
}

RunWatchdog::~RunWatchdog()
{
    {
        const std::lock_guard lock(mMutex);
        mIsStopped = true;
    }
    mChanged.notify_all();
    if (mThread && !mThread->wait(QDeadlineTimer(StopWait)))
        exitRunNow(ExitStatus::Success);
}

#ifdef PELRIX_TEST_SEAMS
namespace {
bool startPrevented = false;
}

void preventWatchdogStartForTesting()
{
    startPrevented = true;
}
#endif

bool RunWatchdog::start()
{
#ifdef PELRIX_TEST_SEAMS
    if (startPrevented)
        return false;
#endif
    mThread.reset(QThread::create([this] { watch(); }));
    mThread->setStackSize(StackSize);
    // QThread reports a thread it could not create in the log and leaves
    // it not running.
    mThread->start();
    return mThread->isRunning() || mThread->isFinished();
}

void RunWatchdog::recheck()
{
    {
        // Taken so that the notification cannot fall between the thread's
        // look at the deadline and its wait.
        const std::lock_guard lock(mMutex);
    }
    mChanged.notify_all();
}

bool RunWatchdog::isWatching() const
{
    return mThread && mThread->isRunning();
}

void RunWatchdog::endProcess(QLatin1StringView line)
{
    if (writeStandardOutputLineBeforeResult(QString(line)))
        exitRunNow(ExitStatus::Success);
}

void RunWatchdog::watch()
{
    std::unique_lock lock(mMutex);
    while (!mIsStopped) {
        const RunDeadline::Decision decision = mDeadline.decide(RunDeadline::Grace);
        if (decision.line) {
            // Unlocked, so that a teardown meanwhile is not held by the end.
            lock.unlock();
            mEndRun(*decision.line);
            return;
        }
        // The deadline's clock may not be the real one: wait as long as it
        // says, and look again when woken earlier.
        mChanged.wait_for(lock, *decision.next - mDeadline.now());
    }
}
