// SPDX-License-Identifier: MIT
#ifndef STANDINPROCESS_H
#define STANDINPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The stand-in service as a separate process, started with its own options
// and a certificate of the test set; ready once it prints its listening line.
class StandinProcess
{
public:
    explicit StandinProcess(const QStringList &options = {}, const QString &certificate = QStringLiteral("server"));
    ~StandinProcess();

    bool isReady() const;

    // Ends the service and returns its allow-list, one address per line.
    QByteArray stop();

    // Ends the service at once, as a crash would: no close of its connections.
    void kill();

private:
    Q_DISABLE_COPY(StandinProcess)

    QProcess mProcess;
    bool mReady = false;
};

#endif // STANDINPROCESS_H
