// SPDX-License-Identifier: MIT
#ifndef COMMANDHANDLER_H
#define COMMANDHANDLER_H

#include "answerrendering.h"
#include "commandparser.h"
#include "rundeadline.h"
#include "runwatchdog.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class QCoreApplication;
class QJsonObject;

// Drives the one command of a run: parse, connect, send, print, done.
class CommandHandler : public QObject
{
    Q_OBJECT

public:
    // waitTimeout is the wait bound of the run, as RunDeadline rules it:
    // on the connection, then on the silence before the answer, under a
    // ceiling. Whatever keeps the main thread busy, a run whose result has not
    // begun ends at most RunDeadline::Grace after its bound or its ceiling.
    explicit CommandHandler(std::chrono::milliseconds waitTimeout, QObject *parent = nullptr);
    ~CommandHandler() override;

    void process(QCoreApplication &app);

signals:
    void done();

private slots:
    void onSocketConnectionStatusChanged(bool connected);
    void onEvent(const QString &message, int requestID);
    void onData(const QString &message, int dataType);
    void onWarning(int code, const QJsonObject &content);

private:
    Q_DISABLE_COPY(CommandHandler)

    void handleRemoteIpsResponse(const QString &message, int requestID);
    void printResultAndFinish(const QString &text);
    // The same for a result that render writes piece by piece into its sink,
    // straight into the output.
    void printResultAndFinish(const std::function<void(const TextSink &sink)> &render);
    // Ends the run when its deadline has come, or waits for its next look.
    void onDeadlineTimer();

    CommandParser parser;
    RunDeadline mDeadline;
    // Ends the run in time even while the framework keeps this thread busy.
    RunWatchdog mWatchdog;
    QTimer mDeadlineTimer;
};

#endif // COMMANDHANDLER_H
