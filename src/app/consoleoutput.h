// SPDX-License-Identifier: MIT
#ifndef CONSOLEOUTPUT_H
#define CONSOLEOUTPUT_H

#include <QStringView>
#include <QtGlobal>

class QMessageLogContext;
class QString;

// Message handlers for the framework's log: verbose runs show every message on
// standard output as "[V] <text>", on a terminal with the text made as safe as
// the service's own texts (answerrendering.h); other runs show none at all.
void printDebugMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void notPrintMessagesHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs the handler for the run, once the command line has been read.
// From then on nothing but the run's own lines reaches the console: what the
// framework or GLib write to standard error themselves goes nowhere
// (StandardStreams::reserveStandardError). Without -V it also turns every
// level of every category off, whatever the environment's logging rules say,
// so that no log line is built, and a run's output and memory are the same
// whatever the environment.
void installConsoleLogging(bool verbose);

// Makes the standard streams safe for the run, before anything else of it
// (standardstreams.h): failures name "pelrixaccess" and end with
// ExitStatus::OutputFailed. Whichever way the run ends, what is still pending
// is written first, then the framework's own text on stdio (help, version,
// usage), and an output closed at start fails the run as a failed write does.
void prepareStandardStreams();

// The one way out of a run that does not return from main, from any thread:
// writes out what is pending, as above, and ends the process at once with
// status, without tearing anything down. A write that holds the output, on a
// reader that has stopped reading, holds it for a moment at most.
[[noreturn]] void exitRunNow(int status);

// Whether standard output is a terminal.
bool standardOutputIsTerminal();

// Standard output in UTF-8, written to its descriptor through a buffer of its
// own, which any thread may use: every write holds one lock. A write that
// fails ends the process at once with ExitStatus::OutputFailed: with
// "pelrixaccess: cannot write to standard output: <reason>" on standard
// error, or quietly when the reader has gone (EPIPE).
void writeStandardOutput(QStringView text);

// Writes text and a line break and flushes, so results and log lines appear
// in the order they were produced.
void writeStandardOutputLine(QStringView text);

// Marks that the run's result, or its final error line, has begun. Returns
// false when writeStandardOutputLineBeforeResult came first: its line, if it
// wrote one, stands, and the result is not to be written.
bool beginResult();

// Writes line as writeStandardOutputLine does and marks the result begun, as
// one step, unless a result has begun already: then it writes nothing and
// returns false. For a line that ends the run from another thread: true
// means the run is to end now. That holds too when the output is blocked (a
// write holds it, or it takes nothing more, for a moment): then the line is
// left out, since its reader is not reading, and the result is marked begun
// all the same, so that nothing more is written.
bool writeStandardOutputLineBeforeResult(QStringView line);

#endif // CONSOLEOUTPUT_H
