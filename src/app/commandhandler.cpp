// SPDX-License-Identifier: MIT
#include "commandhandler.h"

#include "answerrendering.h"
#include "consoleoutput.h"
#include "errorlines.h"
#include "morvikwebsocketclient.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

CommandHandler::CommandHandler(std::chrono::milliseconds waitTimeout, QObject *parent)
    : QObject(parent)
    , mDeadline(waitTimeout, [client = MorvikWebsocketClient::instance()] { return client->lastReceived(); })
    , mWatchdog(mDeadline)
{
    mDeadlineTimer.setSingleShot(true);
    mDeadlineTimer.setTimerType(Qt::PreciseTimer);
    connect(&mDeadlineTimer, &QTimer::timeout, this, &CommandHandler::onDeadlineTimer);
}

CommandHandler::~CommandHandler() = default;

void CommandHandler::process(QCoreApplication &app)
{
    parser.parse(app);
    installConsoleLogging(parser.isVerbose);

    MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
    connect(client, &MorvikWebsocketClient::isConnectedSocketChanged,
            this, &CommandHandler::onSocketConnectionStatusChanged);
    connect(client, &MorvikWebsocketClient::socketUpdateNewEvent, this, &CommandHandler::onEvent);
    connect(client, &MorvikWebsocketClient::socketUpdateNewData, this, &CommandHandler::onData);
    connect(client, &MorvikWebsocketClient::socketUpdateNewWarning, this, &CommandHandler::onWarning);
    mDeadline.start();
    mWatchdog.start();
    client->open();
    onDeadlineTimer();
}

void CommandHandler::onSocketConnectionStatusChanged(bool connected)
{
    if (!connected) {
        MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
        printResultAndFinish(client->isAnswerTooLarge() ? ErrorLines::TooLarge : ErrorLines::CannotConnect);
        return;
    }

    // The credentials live only in this copy, which is gone once it is sent.
    PelrixRequest request = parser.request;
    request.attachClientSecret();
    MorvikWebsocketClient::instance()->sendTextMessage(request.params, request.streamType,
                                                       request.method, true);
    mDeadline.requestSent();
    onDeadlineTimer();
}

void CommandHandler::onEvent(const QString &message, int requestID)
{
    handleRemoteIpsResponse(message, requestID);
}

void CommandHandler::onData(const QString &message, int dataType)
{
    if (QLoggingCategory::defaultCategory()->isInfoEnabled())
        qInfo() << "onData" << dataType << message;
}

void CommandHandler::onWarning(int code, const QJsonObject &content)
{
    if (QLoggingCategory::defaultCategory()->isInfoEnabled())
        qInfo() << "onWarning" << code << content;
}

void CommandHandler::handleRemoteIpsResponse(const QString &message, int)
{
    // message is the text the client is dispatching: take its object from the
    // parse the client made for that dispatch, before calling the client again.
    const QJsonObject answer = MorvikWebsocketClient::instance()->messageObject(message);
    const ServiceTextSafety safety =
        standardOutputIsTerminal() ? ServiceTextSafety::ForTerminal : ServiceTextSafety::AsSent;
    printResultAndFinish([&answer, safety](const TextSink &sink) { renderRemoteIpsAnswer(answer, safety, sink); });
}

void CommandHandler::onDeadlineTimer()
{
    const RunDeadline::Decision decision = mDeadline.decide();
    if (decision.line) {
        printResultAndFinish(*decision.line);
        return;
    }
    if (!decision.next)
        return;
    // A timer holds at most INT_MAX ms: a later look comes early and waits
    // again.
    const qint64 wait = std::chrono::ceil<std::chrono::milliseconds>(*decision.next - mDeadline.now()).count();
    mDeadlineTimer.start(int(std::clamp<qint64>(wait, 0, INT_MAX)));
}

void CommandHandler::printResultAndFinish(const QString &text)
{
    printResultAndFinish([&text](const TextSink &sink) { sink(text); });
}

void CommandHandler::printResultAndFinish(const std::function<void(const TextSink &sink)> &render)
{
    // From here on the result is this run's own, however long its reader
    // takes, and the output refuses the watchdog's line; a line the watchdog
    // wrote first stands instead, and the watchdog ends the process right
    // after it.
    const bool isOwnResult = beginResult();
    mDeadlineTimer.stop();
    MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
    disconnect(client, nullptr, this, nullptr);
    client->closeSocket();
    // A result that renders empty prints nothing, not even a line break.
    bool printed = false;
    if (isOwnResult) {
        render([&printed](QStringView piece) {
            printed = printed || !piece.isEmpty();
            writeStandardOutput(piece);
        });
    }
    if (printed)
        writeStandardOutputLine({});
    emit done();
}
