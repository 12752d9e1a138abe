#include "consoleoutput.h"

#include "exitstatus.h"

#include <QByteArray>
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

// Plain storage, never torn down: a log line may still come while the
// program's other statics are destroyed.
struct PendingOutput
{
    qsizetype used = 0;
    // One more than the length, for the second half of a surrogate pair.
    char16_t text[BufferLength + 1];
};

PendingOutput &pendingOutput()
{
    static PendingOutput pending;
    return pending;
}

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

} // namespace

void prepareStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The read end of a pipe without a writer: reading it gives the end
        // of input, writing to it fails with EBADF. pipe() takes the lowest
        // free numbers, and every lower standard descriptor is open by now,
        // so the read end lands on fd.
        int ends[2];
        if (::pipe(ends) != 0)
            endOnFailedWrite(errno);
        ::close(ends[1]);
    }
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

void writeStandardOutput(QStringView text)
{
    PendingOutput &pending = pendingOutput();
    while (!text.isEmpty()) {
        qsizetype length = qMin(text.size(), BufferLength - pending.used);
        // A surrogate pair stays in one buffer, so that it is encoded whole.
        if (length < text.size() && text.at(length - 1).isHighSurrogate())
            ++length;
        std::copy_n(text.utf16(), length, pending.text + pending.used);
        pending.used += length;
        text = text.sliced(length);
        if (pending.used >= BufferLength)
            flushStandardOutput();
    }
}

void flushStandardOutput()
{
    PendingOutput &pending = pendingOutput();
    const QByteArray bytes = QStringView(pending.text, pending.used).toUtf8();
    pending.used = 0;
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

void writeStandardOutputLine(QStringView text)
{
    writeStandardOutput(text);
    writeStandardOutput(u"\n");
    flushStandardOutput();
}

void printDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    writeStandardOutput(u"[V] ");
    writeStandardOutputLine(message);
}

void notPrintMessagesHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
}
