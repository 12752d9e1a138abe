// SPDX-License-Identifier: MIT
#include "brokenoutput.h"
#include "builtprogram.h"
#include "consoleoutput.h"
#include "exitstatus.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the given code writes to standard output and standard error.
template<typename Code>
QByteArray captureConsole(Code code)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture the console";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    code();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    file.seek(0);
    return file.readAll();
}

// What the given code writes to standard output when that is a terminal.
template<typename Code>
QByteArray captureTerminal(Code code)
{
    // A pseudo-terminal in raw mode, so that its bytes are the code's.
    termios raw = {};
    cfmakeraw(&raw);
    int terminal = -1;
    int terminalSide = -1;
    if (::openpty(&terminal, &terminalSide, nullptr, &raw, nullptr) != 0)
        return "cannot open a terminal";
    const int savedOut = dup(STDOUT_FILENO);
    dup2(terminalSide, STDOUT_FILENO);
    code();
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    // With the terminal side closed, reading gives what was written and then EIO.
    close(terminalSide);
    QByteArray shown;
    char chunk[4096];
    for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, got);
    close(terminal);
    return shown;
}

struct ChildEnd
{
    int status = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// The status a child ends with when it calls exitChild().
int exitedChildStatus = 0;

void endExitedChild()
{
    std::_Exit(exitedChildStatus);
}

// Ends a child of runInChild() by exit(), as the framework ends a run.
[[noreturn]] void exitChild(int status)
{
    exitedChildStatus = status;
    std::exit(status);
}

// Runs code in a child process, prepared as the tool is at start, and reads
// what it writes. A broken standard output is broken as given; the child then
// opens a file, which must not take the place of a closed standard output.
// setUp runs in the child before the preparation. The child is ended after
// ten seconds.
ChildEnd runInChild(std::optional<BrokenOutput> broken, const std::function<void()> &code,
                    const std::function<void()> &setUp = {})
{
    QTemporaryFile output;
    int errorPipe[2];
    if (!output.open() || ::pipe(errorPipe) != 0)
        return {};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        ::alarm(10);
        if (broken)
            breakStandardOutput(*broken);
        else
            ::dup2(output.handle(), STDOUT_FILENO);
        if (setUp)
            setUp();
        // A child that ends by exit() ends here, after the handlers that the
        // preparation registers: before a leak checker's, which would judge
        // the state the test itself left in the child.
        std::atexit(endExitedChild);
        prepareStandardStreams();
        if (broken && ::open("/dev/null", O_WRONLY) == STDOUT_FILENO)
            std::_Exit(101);
        code();
        std::_Exit(0);
    }
    ::close(errorPipe[1]);
    ChildEnd end;
    char chunk[4096];
    for (ssize_t got; (got = ::read(errorPipe[0], chunk, sizeof chunk)) > 0;)
        end.standardError.append(chunk, got);
    ::close(errorPipe[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    output.seek(0);
    end.standardOutput = output.readAll();
    return end;
}

// Runs code in a child, prepared as the tool is at start, whose standard
// output is a pipe that nobody reads until the child has ended; code gets
// the pipe's read end, to see how full it is.
ChildEnd runWithStalledReader(const std::function<void(int readEnd)> &code)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        prepareStandardStreams();
        code(ends[0]);
        std::_Exit(0);
    }
    ::close(ends[1]);
    ChildEnd end;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        end.standardOutput.append(chunk, got);
    ::close(ends[0]);
    return end;
}

// Waits until the pipe holds all it can take.
void waitUntilFull(int readEnd)
{
    const int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
    for (int held = 0; ::ioctl(readEnd, FIONREAD, &held) == 0 && held < capacity;)
        std::this_thread::yield();
}

// Fills standard output, a pipe, without blocking.
void fillStandardOutput()
{
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    const QByteArray chunk(4096, 'f');
    while (::write(STDOUT_FILENO, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Runs work on count threads at once, each given its number.
void onThreads(int count, const std::function<void(int)> &work)
{
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&go, &work, i] {
            while (!go)
                std::this_thread::yield();
            work(i);
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

class tst_ConsoleOutput : public QObject
{
    Q_OBJECT

private slots:
    void verboseLines_data();
    void verboseLines();
    void verboseLinesOnTerminal_data();
    void verboseLinesOnTerminal();
    void quietHandlerWritesNothing();
    void resultLines_data();
    void resultLines();
    void failedWritesEndTheRun_data();
    void failedWritesEndTheRun();
    void endOfRun_data();
    void endOfRun();
    void pendingOutputAtTheEnd_data();
    void pendingOutputAtTheEnd();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
    void noDescriptorForTheStandIn();
    void logLinesFromManyThreads();
    void lineBeforeResult_data();
    void lineBeforeResult();
    void lineBeforeResultOnStalledOutput_data();
    void lineBeforeResultOnStalledOutput();
    void lineBeforeResultAfterABriefWait_data();
    void lineBeforeResultAfterABriefWait();
    void lineBeforeResultWhenPollFails();
    void loggingIgnoresOutsideRules_data();
    void loggingIgnoresOutsideRules();
};

void tst_ConsoleOutput::verboseLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("debug") << int(QtDebugMsg) << u"WebSocket connected"_s << QByteArray("[V] WebSocket connected\n");
    QTest::newRow("info") << int(QtInfoMsg) << u"method: \"remoteIp\" 120"_s
                          << QByteArray("[V] method: \"remoteIp\" 120\n");
    QTest::newRow("warning in the same form") << int(QtWarningMsg) << u"careful"_s << QByteArray("[V] careful\n");
    QTest::newRow("critical in the same form") << int(QtCriticalMsg) << u"bad"_s << QByteArray("[V] bad\n");
    QTest::newRow("empty") << int(QtDebugMsg) << QString() << QByteArray("[V] \n");
    QTest::newRow("line breaks kept, one prefix") << int(QtDebugMsg) << u"one\ntwo"_s << QByteArray("[V] one\ntwo\n");
    QTest::newRow("UTF-8") << int(QtDebugMsg) << u"Adresse \u00fcbernommen"_s
                           << QByteArray("[V] Adresse \xc3\xbc" "bernommen\n");
}

void tst_ConsoleOutput::verboseLines()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QByteArray, line);

    const QMessageLogContext context;
    QCOMPARE(captureConsole([&] { printDebugMessageHandler(QtMsgType(type), context, message); }), line);
}

void tst_ConsoleOutput::verboseLinesOnTerminal_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("onTerminal");

    const QByteArray replaced = "\xef\xbf\xbd";
    QTest::newRow("plain, line break and tab kept") << u"a\tb\nc"_s << QByteArray("a\tb\nc");
    QTest::newRow("escape sequence") << u"\u001b[2Jx"_s << replaced + "[2Jx";
    QTest::newRow("carriage return") << u"a\rb"_s << "a" + replaced + "b";
    // What the framework's debug form of a JSON object leaves as it is.
    for (const char16_t control : {u'\u007f', u'\u0085', u'\u009b', u'\u061c', u'\u200e', u'\u202e', u'\u2066'}) {
        QTest::addRow("U+%04X", unsigned(control))
                << u"onWarning 2 QJsonObject({\"message\":\"a"_s + QChar(control) + u"b\"})"_s
                << "onWarning 2 QJsonObject({\"message\":\"a" + replaced + "b\"})";
    }
}

// On a terminal, log lines follow the rule of the service's texts; elsewhere
// they stay as logged.
void tst_ConsoleOutput::verboseLinesOnTerminal()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, onTerminal);

    const QMessageLogContext context;
    const auto log = [&] { printDebugMessageHandler(QtWarningMsg, context, message); };
    QCOMPARE(captureTerminal(log), "[V] " + onTerminal + '\n');
    QCOMPARE(captureConsole(log), "[V] " + message.toUtf8() + '\n');
}

void tst_ConsoleOutput::quietHandlerWritesNothing()
{
    const QMessageLogContext context;
    QCOMPARE(captureConsole([&] {
                 for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
                     notPrintMessagesHandler(type, context, u"anything"_s);
             }),
             QByteArray());
}

void tst_ConsoleOutput::resultLines_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"192.0.2.10: Address accepted"_s;
    QTest::newRow("long, ASCII") << QString(300000, u'7');
    // Pairs that begin at every even, or every odd, position: whatever the
    // length of the pieces the text is written in, some pair crosses a seam.
    const QString pairs = QString(u"\U0001F600"_s).repeated(100000);
    QTest::newRow("long, surrogate pairs from an even position") << pairs;
    QTest::newRow("long, surrogate pairs from an odd position") << u"a"_s + pairs;
    QTest::newRow("lone high surrogates") << (QString(65535, u'x') + QChar(0xd800) + u"y"_s).repeated(3) + QChar(0xd800);
}

// A result goes out as the UTF-8 of the whole text, however long it is.
void tst_ConsoleOutput::resultLines()
{
    QFETCH(QString, text);

    QCOMPARE(captureConsole([&] { writeStandardOutputLine(text); }), text.toUtf8() + '\n');
}

void tst_ConsoleOutput::failedWritesEndTheRun_data()
{
    QTest::addColumn<BrokenOutput>("broken");
    QTest::addColumn<bool>("logLine");
    QTest::addColumn<QByteArray>("standardError");

    for (const bool logLine : {false, true}) {
        const char *line = logLine ? "log line" : "result";
        for (const auto &[broken, name] : BrokenOutputs)
            QTest::addRow("%s %s", line, name) << broken << logLine << failedOutputMessage(broken);
    }
}

// The first write that fails ends the process with status 3, and nothing
// after it runs.
void tst_ConsoleOutput::failedWritesEndTheRun()
{
    QFETCH(BrokenOutput, broken);
    QFETCH(bool, logLine);
    QFETCH(QByteArray, standardError);

    const ChildEnd end = runInChild(broken, [logLine] {
        if (logLine)
            printDebugMessageHandler(QtDebugMsg, QMessageLogContext(), u"WebSocket connected"_s);
        else
            writeStandardOutputLine(u"192.0.2.10: Address accepted"_s);
        std::fputs("still running\n", stderr);
    });
    QCOMPARE(end.standardError, standardError);
    QCOMPARE(end.status, ExitStatus::OutputFailed);
}

void tst_ConsoleOutput::endOfRun_data()
{
    QTest::addColumn<BrokenOutput>("broken");
    QTest::addColumn<bool>("frameworkText");
    QTest::addColumn<bool>("throughExit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("standardError");

    for (const bool throughExit : {false, true}) {
        const char *end = throughExit ? "exit()" : "exitRunNow";
        for (const auto &[broken, name] : BrokenOutputs) {
            QTest::addRow("framework text %s, %s", name, end)
                    << broken << true << throughExit << ExitStatus::OutputFailed << failedOutputMessage(broken);
            // Nothing written fails nowhere but on an output that was closed all along.
            const bool closed = broken == BrokenOutput::Closed;
            QTest::addRow("nothing written %s, %s", name, end)
                    << broken << false << throughExit << (closed ? ExitStatus::OutputFailed : 5)
                    << (closed ? failedOutputMessage(broken) : QByteArray());
        }
    }
}

// The framework writes help and version through stdio and then calls exit();
// a run that cannot return from main ends by exitRunNow. Either way what was
// written is checked at the end, as is an output closed from the start, and
// otherwise the run ends with its own status.
void tst_ConsoleOutput::endOfRun()
{
    QFETCH(BrokenOutput, broken);
    QFETCH(bool, frameworkText);
    QFETCH(bool, throughExit);
    QFETCH(int, status);
    QFETCH(QByteArray, standardError);

    const ChildEnd end = runInChild(broken, [frameworkText, throughExit] {
        if (frameworkText)
            std::fputs("PelrixAccess 1.0\n", stdout);
        if (throughExit)
            exitChild(5);
        exitRunNow(5);
    });
    QCOMPARE(end.standardError, standardError);
    QCOMPARE(end.status, status);
}

void tst_ConsoleOutput::pendingOutputAtTheEnd_data()
{
    QTest::addColumn<bool>("throughExit");

    QTest::newRow("exitRunNow") << false;
    QTest::newRow("exit()") << true;
}

// A result that has begun and is still in the buffer is written out first,
// before what stdio holds, whichever way the run ends.
void tst_ConsoleOutput::pendingOutputAtTheEnd()
{
    QFETCH(bool, throughExit);

    const ChildEnd end = runInChild(std::nullopt, [throughExit] {
        writeStandardOutput(u"192.0.2.10: "_s);
        std::fputs("framework\n", stdout);
        if (throughExit)
            exitChild(0);
        exitRunNow(0);
    });
    QCOMPARE(end.status, 0);
    QCOMPARE(end.standardOutput, QByteArray("192.0.2.10: framework\n"));
}

void tst_ConsoleOutput::closedStandardDescriptors_data()
{
    QTest::addColumn<int>("fd");

    QTest::newRow("standard input") << int(STDIN_FILENO);
    QTest::newRow("standard error") << int(STDERR_FILENO);
}

// Started with standard input or standard error closed, as cron and service
// managers may start it, a run takes a stand-in that refuses the direction
// the descriptor is for, no file it opens takes the number, and the run ends
// with its own status: only a closed standard output fails it.
void tst_ConsoleOutput::closedStandardDescriptors()
{
    QFETCH(int, fd);

    const ChildEnd end = runInChild(
            std::nullopt,
            [fd] {
                char byte = 'x';
                const bool refused = fd == STDIN_FILENO ? ::read(fd, &byte, 1) == -1 : ::write(fd, &byte, 1) == -1;
                if (!refused || errno != EBADF)
                    std::_Exit(101);
                if (::open("/dev/null", O_RDWR) == fd)
                    std::_Exit(102);
                writeStandardOutputLine(u"192.0.2.10: Address accepted"_s);
                exitRunNow(0);
            },
            [fd] { ::close(fd); });
    QCOMPARE(end.status, 0);
    QCOMPARE(end.standardOutput, QByteArray("192.0.2.10: Address accepted\n"));
}

// With standard output closed and no descriptor left for its stand-in, the
// run cannot keep a file it opens off the output's number: it ends at once,
// with the reason.
void tst_ConsoleOutput::noDescriptorForTheStandIn()
{
    const ChildEnd end = runInChild(BrokenOutput::Closed, [] { std::_Exit(0); }, [] {
        const rlimit limit = {2, 2};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QCOMPARE(end.standardError,
             QByteArray("pelrixaccess: cannot write to standard output: ") + std::strerror(EMFILE) + '\n');
    QCOMPARE(end.status, ExitStatus::OutputFailed);
}

// Lines logged on several threads at once come out whole, each once, however
// long they are.
void tst_ConsoleOutput::logLinesFromManyThreads()
{
    constexpr int ThreadCount = 4;
    constexpr int LinesPerThread = 500;
    const auto message = [](int thread, int line) {
        // Now and then longer than the buffer, so that a line is written in parts.
        return u"thread %1 line %2 "_s.arg(thread).arg(line) + QString(line % 97 == 0 ? 40000 : line % 50, u'x');
    };

    QByteArrayList expected;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        for (int line = 0; line < LinesPerThread; ++line)
            expected << "[V] " + message(thread, line).toUtf8();
    }
    QByteArrayList lines = captureConsole([&] {
                               onThreads(ThreadCount, [&](int thread) {
                                   const QMessageLogContext context;
                                   for (int line = 0; line < LinesPerThread; ++line)
                                       printDebugMessageHandler(QtDebugMsg, context, message(thread, line));
                               });
                           }).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);
}

void tst_ConsoleOutput::lineBeforeResult_data()
{
    QTest::addColumn<bool>("resultBegun");
    QTest::addColumn<int>("threads");

    for (const int threads : {1, 8}) {
        QTest::addRow("nothing begun, %d threads", threads) << false << threads;
        QTest::addRow("result begun, %d threads", threads) << true << threads;
    }
}

// Of the lines offered before the result, the first alone is written, and
// none once the result has begun; after either, the result is refused.
void tst_ConsoleOutput::lineBeforeResult()
{
    QFETCH(bool, resultBegun);
    QFETCH(int, threads);

    const ChildEnd end = runInChild(std::nullopt, [resultBegun, threads] {
        if (resultBegun)
            beginResult();
        std::atomic<int> written = 0;
        onThreads(threads, [&written](int thread) {
            if (writeStandardOutputLineBeforeResult(u"Error: from thread %1"_s.arg(thread)))
                ++written;
            // Later offers, from the thread that wrote too, are refused.
            if (writeStandardOutputLineBeforeResult(u"Error: again"_s))
                ++written;
        });
        // A result that comes after the line, or a second result, must not
        // be written.
        std::_Exit(beginResult() ? 99 : written.load());
    });
    QCOMPARE(end.standardError, QByteArray());
    QCOMPARE(end.status, resultBegun ? 0 : 1);
    if (resultBegun) {
        QCOMPARE(end.standardOutput, QByteArray());
    } else {
        QVERIFY2(QRegularExpression(u"\\AError: from thread [0-9]+\n\\z"_s)
                         .match(QString::fromUtf8(end.standardOutput))
                         .hasMatch(),
                 end.standardOutput.constData());
    }
}

void tst_ConsoleOutput::lineBeforeResultOnStalledOutput_data()
{
    QTest::addColumn<bool>("writeHoldsOutput");

    QTest::newRow("output full") << false;
    QTest::newRow("a write blocked on a full output") << true;
}

// A reader that has stopped reading cannot hold the line from another thread
// for long, even while a write waits on it with the output held: the line is
// left out, the run is to end all the same, and no result follows it.
void tst_ConsoleOutput::lineBeforeResultOnStalledOutput()
{
    QFETCH(bool, writeHoldsOutput);

    const ChildEnd end = runWithStalledReader([writeHoldsOutput](int readEnd) {
        if (writeHoldsOutput)
            std::thread([] { writeStandardOutputLine(QString(1024 * 1024, u'v')); }).detach();
        else
            fillStandardOutput();
        waitUntilFull(readEnd);
        QElapsedTimer timer;
        timer.start();
        if (!writeStandardOutputLineBeforeResult(u"Error: No answer from Pelrix service."_s))
            std::_Exit(1);
        if (timer.elapsed() > 1000)
            std::_Exit(2);
        // The blocked write still holds the output: beginResult would wait.
        if (!writeHoldsOutput && beginResult())
            std::_Exit(3);
        std::_Exit(0);
    });
    QCOMPARE(end.status, 0);
    QVERIFY(!end.standardOutput.contains("Error"));
}

void tst_ConsoleOutput::lineBeforeResultAfterABriefWait_data()
{
    QTest::addColumn<bool>("writeHoldsOutput");

    QTest::newRow("a write holds the output for a moment") << true;
    QTest::newRow("a signal interrupts the wait") << false;
}

// A reader that is slow but reads does not cost the line from another
// thread, neither while a write holds the output for a moment nor when a
// signal interrupts the wait for the output: the line waits for it.
void tst_ConsoleOutput::lineBeforeResultAfterABriefWait()
{
    QFETCH(bool, writeHoldsOutput);
    if (BuiltProgram::isEmulated())
        QSKIP("under an emulator, a thread takes longer than the wait to take the output once it is free");

    int ends[2];
    int ready[2];
    QVERIFY(::pipe(ends) == 0 && ::pipe(ready) == 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        prepareStandardStreams();
        fillStandardOutput();
        if (writeHoldsOutput) {
            std::thread([] { writeStandardOutputLine(u"held"_s); }).detach();
            // Time for that write to take the output and block on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            struct sigaction action = {};
            action.sa_handler = [](int) {};
            ::sigaction(SIGUSR1, &action, nullptr);
            std::thread([waiting = ::pthread_self()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::pthread_kill(waiting, SIGUSR1);
            }).detach();
        }
        if (::write(ready[1], "r", 1) != 1)
            std::_Exit(2);
        std::_Exit(writeStandardOutputLineBeforeResult(u"Error: late"_s) ? 0 : 1);
    }
    ::close(ends[1]);
    ::close(ready[1]);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    // The reader comes back well within the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    QByteArray output;
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, got);
    ::close(ends[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(output.contains("\nError: late\n") || output.endsWith("fError: late\n"), output.right(64).constData());
}

// A look at the output that fails (here poll(), given more descriptors than
// the process may have) counts as a reader that does not read: the line is
// left out at once, and the run is to end all the same.
void tst_ConsoleOutput::lineBeforeResultWhenPollFails()
{
    const ChildEnd end = runInChild(std::nullopt, [] {
        const rlimit none = {0, 0};
        ::setrlimit(RLIMIT_NOFILE, &none);
        std::_Exit(writeStandardOutputLineBeforeResult(u"Error: No answer from Pelrix service."_s) ? 0 : 1);
    });
    QCOMPARE(end.status, 0);
    QCOMPARE(end.standardOutput, QByteArray());
}

void tst_ConsoleOutput::loggingIgnoresOutsideRules_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");

    QTest::newRow("quiet") << false << QByteArray() << 0;
    QTest::newRow("verbose") << true << QByteArray("[V] debug\n[V] info\n[V] warning\n[V] later\n") << 1;
}

// Rules from outside (QT_LOGGING_RULES, a logging configuration file) turn
// nothing on in a quiet run, not even for a category made later: no log
// line is built. The status tells whether the default category logs debug.
void tst_ConsoleOutput::loggingIgnoresOutsideRules()
{
    QFETCH(bool, verbose);
    QFETCH(QByteArray, output);
    QFETCH(int, status);

    const ChildEnd end = runInChild(std::nullopt, [verbose] {
        installConsoleLogging(verbose);
        // Applied as the environment's rules are, after the program's own.
        QLoggingCategory::setFilterRules(u"*=true"_s);
        qDebug("debug");
        qInfo("info");
        qWarning("warning");
        const QLoggingCategory later("pelrix.later");
        qCDebug(later, "later");
        std::_Exit(QLoggingCategory::defaultCategory()->isDebugEnabled() && later.isDebugEnabled() ? 1 : 0);
    });
    QCOMPARE(end.standardError, QByteArray());
    QCOMPARE(end.standardOutput, output);
    QCOMPARE(end.status, status);
}

QTEST_APPLESS_MAIN(tst_ConsoleOutput)

#include "tst_consoleoutput.moc"
