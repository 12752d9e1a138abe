#ifndef COMMANDHANDLER_H
#define COMMANDHANDLER_H

#include "answerrendering.h"
#include "commandparser.h"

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
    // waitTimeout bounds the wait for the connection, and then again the wait
    // for the answer, so that a run never hangs.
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
    void onWaitTimedOut();

    CommandParser parser;
    QTimer mWaitTimer;
    bool mRequestSent = false;
};

#endif // COMMANDHANDLER_H
