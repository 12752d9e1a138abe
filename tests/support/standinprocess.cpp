// SPDX-License-Identifier: MIT
#include "standinprocess.h"

#include "builtprogram.h"
#include "testcertificates.h"

using namespace Qt::StringLiterals;

StandinProcess::StandinProcess(const QStringList &options, const QString &certificate)
{
    BuiltProgram::prepare(mProcess, u"pelrix-standin"_s,
                          QStringList{u"--cert"_s, TestCertificates::path(certificate + u".pem"_s),
                                      u"--key"_s, TestCertificates::path(certificate + u".key"_s)}
                                  + options);
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start();
    // It prints one line once it is listening.
    while (!mProcess.canReadLine() && mProcess.waitForReadyRead(60000)) {
    }
    mReady = mProcess.readLine().startsWith("pelrix-standin: listening on ");
}

StandinProcess::~StandinProcess()
{
    kill();
}

bool StandinProcess::isReady() const
{
    return mReady;
}

QByteArray StandinProcess::stop()
{
    mProcess.terminate();
    mProcess.waitForFinished(60000);
    return mProcess.readAllStandardOutput();
}

void StandinProcess::kill()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.kill();
    mProcess.waitForFinished();
}
