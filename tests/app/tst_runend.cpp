// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "rundeadline.h"
#include "standinprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <thread>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace PelrixTool;
using namespace Qt::StringLiterals;

namespace {

// The tool with one fault around it at a time (faultytool.cpp), with the
// short wait bound.
const QString FaultyTool = u"pelrixaccess-faulty"_s;

// Variables of the framework, and of GLib below it, that would abort a run at
// the first warning or critical message (a thread that cannot start, a poll
// that fails), or log everything: every run here has them, and none may
// matter.
QProcessEnvironment frameworkVariables()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"G_DEBUG"_s, u"fatal-warnings"_s);
    environment.insert(u"QT_FATAL_WARNINGS"_s, u"1"_s);
    environment.insert(u"QT_FATAL_CRITICALS"_s, u"1"_s);
    environment.insert(u"QT_LOGGING_RULES"_s, u"*=true"_s);
    environment.insert(u"QT_FORCE_STDERR_LOGGING"_s, u"1"_s);
    return environment;
}

// How much later than its end a run may be seen to end: the time to start,
// and to be waited for on a busy machine.
qint64 slackMs()
{
    return BuiltProgram::isEmulated() ? 11000 : 2000;
}

struct Run
{
    BuiltProgram::Result result;
    qint64 elapsedMs = 0;
};

// Runs a built program, or one of the system's given by its path, with the
// given environment; childSetUp runs in the child before it starts,
// whenStarted in the test once it has.
Run runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               const std::function<void()> &childSetUp = {}, const std::function<void(QProcess &)> &whenStarted = {})
{
    QProcess process;
    if (QDir::isAbsolutePath(program)) {
        process.setProgram(program);
        process.setArguments(arguments);
    } else {
        BuiltProgram::prepare(process, program, arguments);
    }
    process.setProcessEnvironment(environment);
    if (childSetUp)
        process.setChildProcessModifier(childSetUp);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (whenStarted && process.waitForStarted())
        whenStarted(process);
    Run run;
    run.result = BuiltProgram::waitForResult(process, TestIsolation::NetworkTimeoutMs);
    run.elapsedMs = timer.elapsed();
    return run;
}

// In the child: a plain user (nobody, when the test runs as root) who may
// have one process, so that no thread of the run can start.
void asUserWithOneProcess()
{
    constexpr uid_t Nobody = 65534;
    if (::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0
            || ::setresuid(Nobody, Nobody, Nobody) != 0))
        ::_exit(120);
    const rlimit one = { 1, 1 };
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        ::_exit(121);
}

} // namespace

class tst_RunEnd : public QObject
{
    Q_OBJECT

private slots:
    void eachMechanismAlone_data();
    void eachMechanismAlone();
    void threadCannotStart();
    void stoppedPastItsCeiling();
};

void tst_RunEnd::eachMechanismAlone_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QStringList>("serviceOptions");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("endsAtMs"); // -1: when the service has answered

    const qint64 bound = ShortWaitMs;
    // A second after the bound, so that the main thread's own timer comes
    // first whenever the main thread can run: spelled out, not taken from
    // the code it checks.
    const qint64 hardDeadline = ShortWaitMs + 1000;
    QTest::newRow("the timer alone, the handshake never completes")
        << QByteArray("no-watchdog") << QStringList{ u"--stall-handshake"_s } << CannotConnect
        << bound;
    QTest::newRow("the timer alone, no answer")
        << QByteArray("no-watchdog") << QStringList{ u"--never-answer"_s } << NoAnswer << bound;
    QTest::newRow("the watchdog alone, the main thread held")
        << QByteArray("held-main-thread") << QStringList() << CannotConnect << hardDeadline;
    QTest::newRow("a poll that fails") << QByteArray("failing-poll") << QStringList()
                                       << AcceptedLine << qint64(-1);
    QTest::newRow("out of memory in the framework")
        << QByteArray("out-of-memory") << QStringList() << TooLarge << qint64(-1);
    QTest::newRow("a teardown that never ends")
        << QByteArray("hung-teardown") << QStringList() << AcceptedLine << qint64(-1);
}

// Each way a run ends does so on its own, at its moment and not before: the
// main thread's timer at the bound, the watchdog at the hard deadline, grace
// after it. A failing poll and the framework running out of memory end the
// run as the service and the memory allow, and a teardown that does not end
// is cut short. Nothing but the run's line is
// printed, and the framework's variables change none of it.
void tst_RunEnd::eachMechanismAlone()
{
    QFETCH(QByteArray, fault);
    QFETCH(QStringList, serviceOptions);
    QFETCH(QByteArray, output);
    QFETCH(qint64, endsAtMs);

    StandinProcess service(serviceOptions);
    QVERIFY(service.isReady());
    QProcessEnvironment environment = frameworkVariables();
    environment.insert(u"PELRIX_TEST_FAULT"_s, QString::fromLatin1(fault));
    const Run run = runProgram(FaultyTool, AcceptCommand, environment);
    verifyQuietEnd(run.result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result.standardOutput, output);
    if (endsAtMs >= 0) {
        const QByteArray elapsed = QByteArray::number(run.elapsedMs) + " ms";
        QVERIFY2(run.elapsedMs >= endsAtMs, elapsed.constData());
        QVERIFY2(run.elapsedMs <= endsAtMs + slackMs(), elapsed.constData());
    }
}

// A user who may start no thread: the watchdog and the framework's name
// lookup cannot start, and the framework says so as a critical message. The
// run ends at its bound with the connection's line all the same.
void tst_RunEnd::threadCannotStart()
{
    if (BuiltProgram::isEmulated())
        QSKIP("the emulator itself cannot run without threads of its own");
    // timeout must start its command as a process of its own: 125 when it
    // cannot.
    const QString timeout = QStandardPaths::findExecutable(u"timeout"_s);
    QVERIFY(!timeout.isEmpty());
    const Run probe = runProgram(timeout, { u"10"_s, u"true"_s }, QProcessEnvironment::systemEnvironment(),
                                 asUserWithOneProcess);
    QVERIFY2(probe.result.finished, "the probe did not end");
    if (probe.result.exitCode == 0)
        QSKIP("a process limit of one does not keep this user from starting processes here");
    QCOMPARE(probe.result.exitCode, 125);

    // The program where that user can reach it: the build may lie in a
    // folder that only its owner may enter, such as root's home.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString tool = folder.filePath(ShortWaitTool);
    QVERIFY(QFile::copy(BuiltProgram::path(ShortWaitTool), tool));
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                     | QFile::ExeOther));
    const Run reachable = runProgram(QStandardPaths::findExecutable(u"test"_s), { u"-x"_s, tool },
                                     QProcessEnvironment::systemEnvironment(), asUserWithOneProcess);
    if (reachable.result.exitCode != 0)
        QSKIP("the plain user cannot reach a temporary folder here");

    const Run run = runProgram(tool, { u"ip"_s, u"list"_s }, frameworkVariables(), asUserWithOneProcess);
    verifyQuietEnd(run.result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result.standardOutput, CannotConnect);
}

// A run stopped while it connects to a service that never completes the
// connection, and continued long after its ceiling, never connected: it ends
// at once with the connection's line.
void tst_RunEnd::stoppedPastItsCeiling()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::Any, Port));
    const auto stopWhenConnected = [&silent](QProcess &tool) {
        if (!silent.waitForNewConnection(TestIsolation::NetworkTimeoutMs))
            return;
        ::kill(pid_t(tool.processId()), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(
            SmallCapWaitMs * RunDeadline::CeilingFactor + RunDeadline::Grace.count() + 500));
        ::kill(pid_t(tool.processId()), SIGCONT);
    };
    const Run run = runProgram(SmallCapTool, AcceptCommand, frameworkVariables(), {}, stopWhenConnected);
    verifyQuietEnd(run.result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result.standardOutput, CannotConnect);
}

PELRIX_ISOLATED_TEST_MAIN(tst_RunEnd)

#include "tst_runend.moc"
