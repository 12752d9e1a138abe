// SPDX-License-Identifier: MIT
#ifndef BUILTPROGRAM_H
#define BUILTPROGRAM_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// Runs programs of this build as a user would, through the emulator when the
// build is a cross build, so the same tests run natively and emulated.
namespace BuiltProgram {

struct Result
{
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    bool finished = false;
};

// Absolute path of a program built by this project, for example "pelrixaccess".
QString path(const QString &name);

// True when programs run through the emulator of a cross build, where every
// run is many times slower: tests that start programs by the hundred scale down.
bool isEmulated();

// The command line that starts the named program: the emulator of a cross
// build if there is one, the program's path and the arguments.
QStringList command(const QString &name, const QStringList &arguments);

// Prepares a process to start the named program (emulator prefix included),
// without starting it.
void prepare(QProcess &process, const QString &name, const QStringList &arguments);

// Starts the named program, writes input to its standard input and closes
// it, and waits for its end, running the event loop meanwhile when there is
// an application object. The program may end without reading all the input.
Result run(const QString &name, const QStringList &arguments, const QByteArray &input = {},
           int timeoutMs = 120000);

// Waits for the end of a process already started (for one set up beyond what
// run() does), in the same way as run(), and collects its result; kills it
// after timeoutMs.
Result waitForResult(QProcess &process, int timeoutMs = 120000);

} // namespace BuiltProgram

#endif // BUILTPROGRAM_H
