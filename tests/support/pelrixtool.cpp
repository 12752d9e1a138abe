// SPDX-License-Identifier: MIT
#include "pelrixtool.h"

#include <QTest>

namespace PelrixTool {

QByteArray paddedAcceptAnswer(qsizetype size)
{
    const QByteArray start = R"({"id":120,"jsonrpc":"2.0","padding":")";
    const QByteArray end = R"(","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})";
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

void verifyQuietEnd(const BuiltProgram::Result &run)
{
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, ExitStatus::Success);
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
