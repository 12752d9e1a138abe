// SPDX-License-Identifier: MIT
#ifndef STANDARDSTREAMS_H
#define STANDARDSTREAMS_H

#include <QByteArrayView>
#include <QStringView>

#include <chrono>

// The standard streams of this project's programs, made safe once at start
// and checked once at the end, so that every program fails a write in the
// same way: "<program>: cannot write to standard output: <reason>" on
// standard error and the program's own status, or the status alone when the
// reader has gone (EPIPE), who would not read a reason.
namespace StandardStreams {

// First thing in main, before anything opens a file. A broken pipe becomes a
// failed write instead of a signal; a standard descriptor that is closed gets
// a stand-in that refuses the direction it is for (EBADF), so that nothing
// the program opens later takes its number and its data. What the framework
// writes through stdio (help, version) is held until the end, and finish()
// runs at exit. program names the program in its failure lines;
// failedStatus is the status a failed write ends it with; writePending, if
// given, writes out what the program holds in buffers of its own, first
// thing at the end.
void prepare(const char *program, int failedStatus, void (*writePending)() = nullptr);

// Writes all of bytes to standard output's descriptor, without stdio. A write
// that fails ends the process at once, as described above. Writers on several
// threads hold a lock of their own around it.
void writeOutput(QByteArrayView bytes);

// Whether standard output can take more within timeout: false when its
// reader has stopped reading.
bool waitUntilWritable(std::chrono::milliseconds timeout);

// Writes "<program>: <reason>" on standard error, for a run that fails on its
// own account: the check at the end then adds nothing to it.
void reportFailure(QStringView reason);

// From now on standard error is the program's own: its failure lines go to a
// copy of it, and the descriptor itself points at /dev/null, so that nothing
// the framework or the libraries below it write there directly (perror(), a
// GLib warning) shows. For a program that reports everything else through its
// own message handler. Where no copy can be made, standard error stays as it
// is.
void reserveStandardError();

// The end of the program, in this order, whichever way it ends: what the
// program's own buffers hold (writePending), then what stdio holds, then the
// check of an output closed at start, which ends the process as a failed
// write does even when nothing was written. Runs at exit, after main has
// returned or the framework has called exit().
void finish();

// The one way out of a program that cannot return from main (another thread
// ends it, or its teardown could not be trusted): finish(), then the process
// ends at once with status, without exit handlers or teardown. The only
// other end is a failed write's.
[[noreturn]] void exitNow(int status);

// Bounds what follows once main is done with the program and has written all
// it had to: its teardown, which waits for the framework's threads. If the
// process has not ended within bound, it ends then with status, as exitNow
// would (through SIGALRM).
void boundTeardown(int status, std::chrono::seconds bound);

} // namespace StandardStreams

#endif // STANDARDSTREAMS_H
