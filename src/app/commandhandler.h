#ifndef COMMANDHANDLER_H
#define COMMANDHANDLER_H

#include "answerrendering.h"
#include "commandparser.h"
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
    // waitTimeout bounds the wait for the connection, and then the silence
    // while waiting for the answer: every text frame that arrives starts that
    // bound anew. Whatever arrives, a run ends at the latest CeilingFactor
    // times waitTimeout after process(). Whatever keeps the main thread busy,
    // a run whose result has not begun ends at most RunWatchdog::Grace after
    // either.
    explicit CommandHandler(std::chrono::milliseconds waitTimeout, QObject *parent = nullptr);
    ~CommandHandler() override;

    void process(QCoreApplication &app);

    static constexpr int CeilingFactor = 4;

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
    void onWaitTimedOut();
    void onCeilingReached();

    CommandParser parser;
    std::chrono::milliseconds mWaitTimeout;
    QTimer mWaitTimer;
    QTimer mCeilingTimer;
    // Ends the run in time even while the framework keeps this thread busy.
    RunWatchdog mWatchdog;
    bool mRequestSent = false;
};

#endif // COMMANDHANDLER_H
