#include "consoleoutput.h"

#include <QString>
#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr qsizetype BufferSize = 64 * 1024;
// Characters encoded at a time: a long text is never held twice in full.
constexpr qsizetype SliceLength = 16 * 1024;

struct StandardOutput
{
    qsizetype used = 0;
    char bytes[BufferSize];
};

StandardOutput &standardOutput()
{
    static StandardOutput output;
    return output;
}

// Ends at once, without running exit handlers: they would tear down the
// framework, which may log again or wait for its threads.
[[noreturn]] void endOnFailedWrite(int error)
{
    // A reader that has gone wants nothing more, not even the reason.
    if (error != EPIPE)
        std::fprintf(stderr, "pelrixaccess: cannot write to standard output: %s\n", std::strerror(error));
    std::_Exit(ExitOutputFailed);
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
    StandardOutput &output = standardOutput();
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = qMin(start + SliceLength, text.size());
        // A surrogate pair stays in one slice, so that every slice encodes
        // exactly as it does within the whole text.
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end;
        const QByteArray bytes = text.sliced(start, end - start).toUtf8();
        start = end;
        if (bytes.size() > BufferSize - output.used)
            flushStandardOutput();
        std::memcpy(output.bytes + output.used, bytes.constData(), size_t(bytes.size()));
        output.used += bytes.size();
    }
}

void flushStandardOutput()
{
    StandardOutput &output = standardOutput();
    const char *next = output.bytes;
    const char *const end = output.bytes + output.used;
    while (next < end) {
        const ssize_t written = ::write(STDOUT_FILENO, next, size_t(end - next));
        if (written >= 0)
            next += written;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitUntilWritable();
        else if (errno != EINTR)
            endOnFailedWrite(errno);
    }
    output.used = 0;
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
