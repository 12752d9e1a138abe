#include "pelrixtool.h"

#include <QTest>

namespace PelrixTool {

void verifyQuietEnd(const BuiltProgram::Result &run)
{
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
}

void verifyQuietEnd(QProcess &process)
{
    BuiltProgram::Result run;
    run.finished = process.state() == QProcess::NotRunning;
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.standardError = process.readAllStandardError();
    verifyQuietEnd(run);
}

} // namespace PelrixTool
