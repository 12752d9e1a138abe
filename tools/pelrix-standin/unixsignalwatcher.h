// SPDX-License-Identifier: MIT
#ifndef UNIXSIGNALWATCHER_H
#define UNIXSIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

// Turns Unix signals into a Qt signal, delivered from the event loop. One
// watcher per process.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // Starts catching the signal; false when that is not possible.
    bool watch(int signalNumber);

signals:
    void received(int signalNumber);

private:
    Q_DISABLE_COPY(UnixSignalWatcher)

    static void handle(int signalNumber);
    void onReadable();

    QSocketNotifier *mNotifier;
};

#endif // UNIXSIGNALWATCHER_H
