// SPDX-License-Identifier: MIT
#include "builtprogram.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace BuiltProgram {

QString path(const QString &name)
{
    return QStringLiteral(PELRIX_TEST_BIN_DIR "/") + name;
}

bool isEmulated()
{
    return !QStringLiteral(PELRIX_TEST_EMULATOR).isEmpty();
}

QStringList command(const QString &name, const QStringList &arguments)
{
    // The emulator of a cross build comes as a CMake list, ';'-separated.
    QStringList command = QStringLiteral(PELRIX_TEST_EMULATOR).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    command << path(name) << arguments;
    return command;
}

void prepare(QProcess &process, const QString &name, const QStringList &arguments)
{
    QStringList line = command(name, arguments);
    process.setProgram(line.takeFirst());
    process.setArguments(line);
}

Result run(const QString &name, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    prepare(process, name, arguments);
    process.start();
    if (!input.isEmpty() && process.waitForStarted())
        process.write(input);
    process.closeWriteChannel();
    return waitForResult(process, timeoutMs);
}

Result waitForResult(QProcess &process, int timeoutMs)
{
    Result result;
    if (QCoreApplication::instance()) {
        // Keep the event loop going: the test itself may serve the program.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // Of the errors only a failed start means no end will follow: a write
        // that fails because the program has gone without reading all its
        // input comes before its end is seen.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        result.finished = process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
    } else {
        result.finished = process.waitForFinished(timeoutMs);
    }
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    return result;
}

} // namespace BuiltProgram
