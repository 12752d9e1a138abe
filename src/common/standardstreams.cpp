// SPDX-License-Identifier: MIT
#include "standardstreams.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const char *programName = "";
int failedWriteStatus = EXIT_FAILURE;
void (*writeProgramOutput)() = nullptr;

// Whether standard output was closed when the program started: the program
// can then show nothing, even when it has nothing to show.
bool outputClosedAtStart = false;

// Whether the program has told why it fails: a closed output is then no news.
bool failureReported = false;

// Where the program's own failure lines go: standard error, or the copy of it
// that reserveStandardError() keeps.
int errorDescriptor = STDERR_FILENO;

// Room for the whole of the framework's help or version text, which it writes
// through stdio before it ends the process with exit(): written only at exit,
// the text fails, if it does, in one flush that tells why.
char frameworkOutputBuffer[64 * 1024];

// Every end that does not return from main: without exit handlers, which
// would tear down the framework, which may log again or wait for its threads.
[[noreturn]] void leave(int status)
{
    std::_Exit(status);
}

// The status the process ends with once its teardown has taken too long, and
// the line it then writes when standard output was closed at start: made
// beforehand, as a signal handler can make nothing.
volatile std::sig_atomic_t teardownStatus = 0;
QByteArray closedOutputLine;

QByteArray errorLine(const QByteArray &text)
{
    return QByteArray(programName) + ": " + text + '\n';
}

QByteArray failedWriteText(int error)
{
    return QByteArray("cannot write to standard output: ") + std::strerror(error);
}

// One line of the program's own on standard error; nothing more can be done
// when that fails too. Safe in a signal handler.
void writeErrorLine(QByteArrayView line)
{
    for (qsizetype next = 0; next < line.size();) {
        const ssize_t written = ::write(errorDescriptor, line.constData() + next, size_t(line.size() - next));
        if (written > 0)
            next += written;
        else if (written < 0 && errno != EINTR)
            return;
    }
}

[[noreturn]] void endOnFailedWrite(int error)
{
    if (error != EPIPE)
        writeErrorLine(errorLine(failedWriteText(error)));
    leave(failedWriteStatus);
}

// What is pending was written before the teardown began: only the check of an
// output closed at start is left.
void endTeardown(int)
{
    if (outputClosedAtStart && !failureReported) {
        writeErrorLine(closedOutputLine);
        leave(failedWriteStatus);
    }
    leave(teardownStatus);
}

bool waitForOutput(QDeadlineTimer deadline)
{
    pollfd descriptor = {STDOUT_FILENO, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&descriptor, 1, deadline.isForever() ? -1 : int(deadline.remainingTime()));
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

// The stand-in for a closed standard descriptor: an end of a pipe without
// its other end, the one that refuses what the descriptor is for. pipe()
// takes the lowest free numbers, and every lower standard descriptor is
// open by now, so one of the ends lands on fd.
void replaceClosed(int fd)
{
    int ends[2];
    if (::pipe(ends) != 0)
        endOnFailedWrite(errno);
    const int standIn = fd == STDIN_FILENO ? ends[1] : ends[0];
    ::dup2(standIn, fd);
    for (const int end : ends) {
        if (end != fd)
            ::close(end);
    }
}

} // namespace

namespace StandardStreams {

void prepare(const char *program, int failedStatus, void (*writePending)())
{
    programName = program;
    failedWriteStatus = failedStatus;
    writeProgramOutput = writePending;
    std::signal(SIGPIPE, SIG_IGN);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            outputClosedAtStart = true;
        replaceClosed(fd);
    }
    std::setvbuf(stdout, frameworkOutputBuffer, _IOFBF, sizeof frameworkOutputBuffer);
    std::atexit(finish);
}

void writeOutput(QByteArrayView bytes)
{
    const char *next = bytes.data();
    const char *const end = next + bytes.size();
    while (next < end) {
        const ssize_t written = ::write(STDOUT_FILENO, next, size_t(end - next));
        if (written >= 0)
            next += written;
        // A descriptor another process shares may have been left non-blocking.
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitForOutput(QDeadlineTimer(QDeadlineTimer::Forever));
        else if (errno != EINTR)
            endOnFailedWrite(errno);
    }
}

bool waitUntilWritable(std::chrono::milliseconds timeout)
{
    return waitForOutput(QDeadlineTimer(timeout));
}

void reportFailure(QStringView reason)
{
    failureReported = true;
    writeErrorLine(errorLine(reason.toUtf8()));
}

void reserveStandardError()
{
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && nowhere >= 0 && ::dup2(nowhere, STDERR_FILENO) == STDERR_FILENO) {
        errorDescriptor = kept;
    } else if (kept >= 0) {
        ::close(kept);
    }
    if (nowhere >= 0)
        ::close(nowhere);
}

void finish()
{
    if (writeProgramOutput)
        writeProgramOutput();
    if (std::fflush(stdout) != 0)
        endOnFailedWrite(errno);
    if (outputClosedAtStart && !failureReported)
        endOnFailedWrite(EBADF);
}

void exitNow(int status)
{
    finish();
    leave(status);
}

void boundTeardown(int status, std::chrono::seconds bound)
{
    teardownStatus = status;
    closedOutputLine = errorLine(failedWriteText(EBADF));
    struct sigaction action = {};
    action.sa_handler = endTeardown;
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(unsigned(bound.count()));
}

} // namespace StandardStreams
