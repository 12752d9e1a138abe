// SPDX-License-Identifier: MIT
#include "runwatchdog.h"

#include "consoleoutput.h"
#include "exitstatus.h"
#include "rundeadline.h"

#include <QThread>

#include <cstdlib>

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
    if (mThread)
        mThread->wait();
}

bool RunWatchdog::start()
{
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
        std::_Exit(ExitStatus::Success);
}

void RunWatchdog::watch()
{
    std::unique_lock lock(mMutex);
    while (!mIsStopped) {
        const RunDeadline::Decision decision = mDeadline.decide(RunDeadline::Grace);
        if (decision.line) {
            lock.unlock();
            mEndRun(*decision.line);
            return;
        }
        if (!decision.next)
            return;
        // The deadline's clock may not be the real one: wait as long as it
        // says, and look again when woken earlier.
        mChanged.wait_for(lock, *decision.next - mDeadline.now());
    }
}
