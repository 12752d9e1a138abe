#include "commandhandler.h"

#include "answerrendering.h"
#include "consoleoutput.h"
#include "morvikwebsocketclient.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

CommandHandler::CommandHandler(std::chrono::milliseconds waitTimeout, QObject *parent)
    : QObject(parent)
    , mWaitTimeout(waitTimeout)
    , mWatchdog(waitTimeout, CeilingFactor,
                [client = MorvikWebsocketClient::instance()] { return client->msecsSinceLastTextFrame(); })
{
    mWaitTimer.setSingleShot(true);
    connect(&mWaitTimer, &QTimer::timeout, this, &CommandHandler::onWaitTimedOut);
    mCeilingTimer.setSingleShot(true);
    mCeilingTimer.setTimerType(Qt::PreciseTimer);
    mCeilingTimer.setInterval(std::chrono::milliseconds(
        std::min<qint64>(qint64(waitTimeout.count()) * CeilingFactor, INT_MAX)));
    connect(&mCeilingTimer, &QTimer::timeout, this, &CommandHandler::onCeilingReached);
    connect(this, &CommandHandler::done, &mCeilingTimer, &QTimer::stop);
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
    mWatchdog.start();
    client->open();
    mWaitTimer.start(mWaitTimeout);
    mCeilingTimer.start();
}

void CommandHandler::onSocketConnectionStatusChanged(bool connected)
{
    if (!connected) {
        MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
        printResultAndFinish(client->isAnswerTooLarge() ? u"Error: Answer from Pelrix service is too large."_s
                                                        : u"Error: Cannot connect to Pelrix service."_s);
        return;
    }

    // The credentials live only in this copy, which is gone once it is sent.
    PelrixRequest request = parser.request;
    request.attachClientSecret();
    MorvikWebsocketClient::instance()->sendTextMessage(request.params, request.streamType,
                                                       request.method, true);
    mRequestSent = true;
    mWatchdog.requestSent();
    mWaitTimer.start(mWaitTimeout);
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

void CommandHandler::onWaitTimedOut()
{
    // While the answer arrives frame by frame the bound counts from the last
    // frame: wait for the rest of it.
    const qint64 silence = MorvikWebsocketClient::instance()->msecsSinceLastTextFrame();
    if (mRequestSent && silence >= 0 && silence < mWaitTimeout.count()) {
        mWaitTimer.start(mWaitTimeout - std::chrono::milliseconds(silence));
        return;
    }
    printResultAndFinish(mRequestSent ? u"Error: No answer from Pelrix service."_s
                                      : u"Error: Cannot connect to Pelrix service."_s);
}

void CommandHandler::onCeilingReached()
{
    printResultAndFinish(u"Error: No answer from Pelrix service."_s);
}

void CommandHandler::printResultAndFinish(const QString &text)
{
    printResultAndFinish([&text](const TextSink &sink) { sink(text); });
}

void CommandHandler::printResultAndFinish(const std::function<void(const TextSink &sink)> &render)
{
    // From here on the result is this run's own, however long its reader
    // takes; a line the watchdog wrote first stands instead, and the watchdog
    // ends the process right after it.
    const bool isOwnResult = beginResult();
    mWatchdog.stop();
    mWaitTimer.stop();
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
