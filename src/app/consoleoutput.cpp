// SPDX-License-Identifier: MIT
#include "consoleoutput.h"

#include "answerrendering.h"
#include "exitstatus.h"
#include "standardstreams.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>

#include <unistd.h>

namespace {

// UTF-16 units gathered before they are encoded and written: short pieces,
// such as the entries of a long list, are encoded many at a time, and a long
// text is never held twice in full.
constexpr qsizetype BufferLength = 32 * 1024;

// How long a line from another thread waits for an output that a write
// holds: past that, its reader is taken to have stopped reading.
constexpr std::chrono::milliseconds BlockedOutputWait{ 200 };

// Set once the run's result, or its final error line, has begun; also
// without the lock, by a line that found the output blocked.
std::atomic<bool> resultBegun = false;

// Plain storage, never torn down: a log line may still come while the
// program's other statics are destroyed.
struct PendingOutput
{
    // Every write appends, and flushes, with the lock held.
    void append(QStringView piece);
    void flush();
    void writeLine(QStringView line);

    qsizetype used = 0;
    // One more than the length, for the second half of a surrogate pair.
    char16_t text[BufferLength + 1];
};

// The framework may log from any of its threads. Never torn down either.
QMutex &outputLock()
{
    alignas(QMutex) static char storage[sizeof(QMutex)];
    static QMutex *const lock = new (storage) QMutex;
    return *lock;
}

PendingOutput &pendingOutput()
{
    static PendingOutput pending;
    return pending;
}

// The buffer, with the lock held for as long as this lives.
class LockedOutput
{
public:
    LockedOutput()
        : mLocker(&outputLock())
    {
    }

    PendingOutput *operator->() const { return &pendingOutput(); }

private:
    QMutexLocker<QMutex> mLocker;
};

void PendingOutput::flush()
{
    const QByteArray bytes = QStringView(text, used).toUtf8();
    used = 0;
    StandardStreams::writeOutput(bytes);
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

// Without -V nothing is shown, whatever rules the environment sets: every
// level is off, which also tells the code not to build lines that quote a
// whole message of the service.
void turnOffCategory(QLoggingCategory *category)
{
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, false);
}

// The end of the run, from whichever thread ends it.
void writePendingOutput()
{
    const std::unique_lock lock(outputLock(), std::chrono::steady_clock::now() + BlockedOutputWait);
    if (lock.owns_lock())
        pendingOutput().flush();
}

} // namespace

void prepareStandardStreams()
{
    StandardStreams::prepare("pelrixaccess", ExitStatus::OutputFailed, writePendingOutput);
}

void exitRunNow(int status)
{
    StandardStreams::exitNow(status);
}

void installConsoleLogging(bool verbose)
{
    StandardStreams::reserveStandardError();
    qInstallMessageHandler(verbose ? printDebugMessageHandler : notPrintMessagesHandler);
    if (!verbose)
        QLoggingCategory::installFilter(turnOffCategory);
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

void writeStandardOutput(QStringView text)
{
    LockedOutput()->append(text);
}

void writeStandardOutputLine(QStringView text)
{
    LockedOutput()->writeLine(text);
}

bool beginResult()
{
    const LockedOutput output;
    return !resultBegun.exchange(true);
}

bool writeStandardOutputLineBeforeResult(QStringView line)
{
    const auto deadline = std::chrono::steady_clock::now() + BlockedOutputWait;
    std::unique_lock lock(outputLock(), deadline);
    if (resultBegun.exchange(true))
        return false;
    // A write that holds the lock, or an output that takes nothing more: the
    // reader has stopped reading, and the line would only wait with it.
    if (lock.owns_lock()
        && StandardStreams::waitUntilWritable(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())))
        pendingOutput().writeLine(line);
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
