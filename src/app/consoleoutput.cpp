#include "consoleoutput.h"

#include "answerrendering.h"
#include "exitstatus.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// UTF-16 units gathered before they are encoded and written: short pieces,
// such as the entries of a long list, are encoded many at a time, and a long
// text is never held twice in full.
constexpr qsizetype BufferLength = 32 * 1024;

// Whether standard output was closed when the run started: the run can then
// show nothing, even when it has nothing to show.
bool outputClosedAtStart = false;

// Room for the whole of the framework's help or version text, which it writes
// through stdio before it ends the process with exit(): written only at exit,
// the text fails, if it does, in one flush that tells why.
char frameworkOutputBuffer[64 * 1024];

// Ends at once, without running exit handlers: they would tear down the
// framework, which may log again or wait for its threads.
[[noreturn]] void endOnFailedWrite(int error)
{
    // A reader that has gone wants nothing more, not even the reason.
    if (error != EPIPE)
        std::fprintf(stderr, "pelrixaccess: cannot write to standard output: %s\n", std::strerror(error));
    std::_Exit(ExitStatus::OutputFailed);
}

// A descriptor another process shares may have been left non-blocking.
void waitUntilWritable()
{
    pollfd descriptor = {STDOUT_FILENO, POLLOUT, 0};
    while (::poll(&descriptor, 1, -1) < 0 && errno == EINTR) {
    }
}

// Plain storage, never torn down: a log line may still come while the
// program's other statics are destroyed.
struct PendingOutput
{
    // Every write appends, and flushes, with the lock held.
    void append(QStringView piece);
    void flush();
    void writeLine(QStringView line);

    // Set once the run's result, or its final error line, has begun.
    bool resultBegun = false;
    qsizetype used = 0;
    // One more than the length, for the second half of a surrogate pair.
    char16_t text[BufferLength + 1];
};

// The framework may log from any of its threads.
QBasicMutex outputLock;

// The buffer, with the lock held for as long as this lives.
class LockedOutput
{
public:
    LockedOutput()
        : mLocker(&outputLock)
    {
    }

    PendingOutput *operator->() const
    {
        static PendingOutput pending;
        return &pending;
    }

private:
    QMutexLocker<QBasicMutex> mLocker;
};

void PendingOutput::flush()
{
    const QByteArray bytes = QStringView(text, used).toUtf8();
    used = 0;
    const char *next = bytes.constData();
    const char *const end = next + bytes.size();
    while (next < end) {
        const ssize_t written = ::write(STDOUT_FILENO, next, size_t(end - next));
        if (written >= 0)
            next += written;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitUntilWritable();
        else if (errno != EINTR)
            endOnFailedWrite(errno);
    }
}

void PendingOutput::append(QStringView piece)
{
    while (!piece.isEmpty()) {
        qsizetype length = qMin(piece.size(), BufferLength - used);
        // A surrogate pair stays in one buffer, so that it is encoded whole.
        if (length < piece.size() && piece.at(length - 1).isHighSurrogate())
            ++length;
        std::copy_n(piece.utf16(), length, text + used);
        used += length;
        piece = piece.sliced(length);
        if (used >= BufferLength)
            flush();
    }
}

void PendingOutput::writeLine(QStringView line)
{
    append(line);
    append(u"\n");
    flush();
}

} // namespace

void prepareStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            outputClosedAtStart = true;
        // The read end of a pipe without a writer: reading it gives the end
        // of input, writing to it fails with EBADF. pipe() takes the lowest
        // free numbers, and every lower standard descriptor is open by now,
        // so the read end lands on fd.
        int ends[2];
        if (::pipe(ends) != 0)
            endOnFailedWrite(errno);
        ::close(ends[1]);
    }
    std::setvbuf(stdout, frameworkOutputBuffer, _IOFBF, sizeof frameworkOutputBuffer);
    std::atexit(finishStandardOutput);
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

void writeStandardOutput(QStringView text)
{
    LockedOutput()->append(text);
}

void finishStandardOutput()
{
    LockedOutput()->flush();
    if (std::fflush(stdout) != 0)
        endOnFailedWrite(errno);
    if (outputClosedAtStart)
        endOnFailedWrite(EBADF);
}

void writeStandardOutputLine(QStringView text)
{
    LockedOutput()->writeLine(text);
}

bool beginResult()
{
    const LockedOutput output;
    if (output->resultBegun)
        return false;
    output->resultBegun = true;
    return true;
}

bool writeStandardOutputLineBeforeResult(QStringView line)
{
    const LockedOutput output;
    if (output->resultBegun)
        return false;
    output->writeLine(line);
    output->resultBegun = true;
    return true;
}

void printDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // A message may quote what the service sent, which must not steer a terminal.
    const ServiceTextSafety safety =
        standardOutputIsTerminal() ? ServiceTextSafety::ForTerminal : ServiceTextSafety::AsSent;
    const LockedOutput output;
    output->append(u"[V] ");
    renderServiceText(message, safety, [&output](QStringView piece) { output->append(piece); });
    output->writeLine({});
}

void notPrintMessagesHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
}
