// SPDX-License-Identifier: MIT
#include "consoleoutput.h"
#include "errorlines.h"
#include "rundeadline.h"
#include "runwatchdog.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using TimePoint = RunDeadline::TimePoint;

namespace {

// A clock that moves only when told; the watchdog's thread reads it.
class StoppedClock
{
public:
    TimePoint now() const { return TimePoint(std::chrono::milliseconds(mMs.load())); }
    void set(std::chrono::milliseconds time) { mMs = time.count(); }

private:
    std::atomic<qint64> mMs{ 0 };
};

// What the watchdog ended a run with, from its thread.
class EndRecord
{
public:
    void end(QLatin1StringView line)
    {
        const std::lock_guard lock(mMutex);
        mLines.append(QString(line));
    }
    QStringList lines() const
    {
        const std::lock_guard lock(mMutex);
        return mLines;
    }

private:
    mutable std::mutex mMutex;
    QStringList mLines;
};

} // namespace

class tst_RunWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void watch_data();
    void watch();
    void logLinesDoNotHoldTheDeadline();
    void endsWithTheRunWhileWaiting();
    void teardownWaitsAMomentAtMost();
};

void tst_RunWatchdog::watch_data()
{
    QTest::addColumn<bool>("requestSent");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("connect stall") << false << QStringList{ ErrorLines::CannotConnect };
    QTest::newRow("silence after the request") << true << QStringList{ ErrorLines::NoAnswer };
}

// Past the hard deadline, and not before, the watchdog ends the run once with
// the bound's line, and its thread stops.
void tst_RunWatchdog::watch()
{
    QFETCH(bool, requestSent);
    QFETCH(QStringList, lines);

    StoppedClock clock;
    RunDeadline deadline(1000ms, [] { return std::optional<TimePoint>(); }, [&clock] { return clock.now(); });
    deadline.start();
    EndRecord record;
    RunWatchdog watchdog(deadline, [&record](QLatin1StringView line) { record.end(line); });
    QVERIFY(watchdog.start());
    QVERIFY(watchdog.isWatching());
    if (requestSent)
        deadline.requestSent();
    clock.set(1000ms + RunDeadline::Grace - 1ms);
    watchdog.recheck();
    QTest::qWait(50);
    QVERIFY(watchdog.isWatching());
    QCOMPARE(record.lines(), QStringList());
    clock.set(1000ms + RunDeadline::Grace);
    watchdog.recheck();
    QTRY_VERIFY(!watchdog.isWatching());
    QCOMPARE(record.lines(), lines);
}

// A run of -V that has written log lines is still ended at its deadline, its
// line after them: log lines are no result.
void tst_RunWatchdog::logLinesDoNotHoldTheDeadline()
{
    QTemporaryFile output;
    QVERIFY(output.open());
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(output.handle(), STDOUT_FILENO);

    StoppedClock clock;
    RunDeadline deadline(1000ms, [] { return std::optional<TimePoint>(); }, [&clock] { return clock.now(); });
    deadline.start();
    std::atomic<bool> written = false;
    RunWatchdog watchdog(deadline, [&written](QLatin1StringView line) {
        written = writeStandardOutputLineBeforeResult(QString(line));
    });
    const bool started = watchdog.start();
    printDebugMessageHandler(QtDebugMsg, QMessageLogContext(), u"connecting"_s);
    clock.set(1000ms + RunDeadline::Grace);
    watchdog.recheck();
    const bool stopped = QTest::qWaitFor([&watchdog] { return !watchdog.isWatching(); });

    // The test's own report goes to standard output again before any check.
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    QVERIFY(stopped);
    QVERIFY(started);
    QVERIFY(written);
    output.seek(0);
    QCOMPARE(output.readAll(), "[V] connecting\n" + QByteArray(ErrorLines::CannotConnect.data()) + '\n');
}

// A watchdog destroyed with its run stops at once, long before the deadline.
void tst_RunWatchdog::endsWithTheRunWhileWaiting()
{
    StoppedClock clock;
    RunDeadline deadline(std::chrono::hours(1), [] { return std::optional<TimePoint>(); },
                         [&clock] { return clock.now(); });
    deadline.start();
    EndRecord record;
    {
        RunWatchdog watchdog(deadline, [&record](QLatin1StringView line) { record.end(line); });
        QVERIFY(watchdog.start());
    }
    QCOMPARE(record.lines(), QStringList());
}

// A thread that does not stop, here one still busy ending the run, holds the
// teardown for StopWait at most: the process ends there, with status Success.
void tst_RunWatchdog::teardownWaitsAMomentAtMost()
{
    std::fflush(stdout);
    QElapsedTimer elapsed;
    elapsed.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        StoppedClock clock;
        RunDeadline deadline(1000ms, [] { return std::optional<TimePoint>(); }, [&clock] { return clock.now(); });
        deadline.start();
        std::atomic<bool> ending = false;
        {
            RunWatchdog watchdog(deadline, [&ending](QLatin1StringView) {
                ending = true;
                for (;;)
                    ::pause();
            });
            if (!watchdog.start())
                std::_Exit(98);
            clock.set(1000ms + RunDeadline::Grace);
            watchdog.recheck();
            while (!ending)
                std::this_thread::yield();
        }
        // The teardown went on past a thread that was still running.
        std::_Exit(99);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFEXITED(status), "ended by a signal: the teardown waited on");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(elapsed.elapsed() >= RunWatchdog::StopWait.count(), QByteArray::number(elapsed.elapsed()));
}

QTEST_APPLESS_MAIN(tst_RunWatchdog)

#include "tst_runwatchdog.moc"
