#include "commandhandler.h"

#include "answerrendering.h"
#include "consoleoutput.h"
#include "morvikwebsocketclient.h"

#include <QCoreApplication>
#include <QJsonObject>

using namespace Qt::StringLiterals;

CommandHandler::CommandHandler(std::chrono::milliseconds waitTimeout, QObject *parent)
    : QObject(parent)
{
    mWaitTimer.setSingleShot(true);
    mWaitTimer.setInterval(waitTimeout);
    connect(&mWaitTimer, &QTimer::timeout, this, &CommandHandler::onWaitTimedOut);
}

CommandHandler::~CommandHandler() = default;

void CommandHandler::process(QCoreApplication &app)
{
    parser.parse(app);
    qInstallMessageHandler(parser.isVerbose ? printDebugMessageHandler : notPrintMessagesHandler);

    MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
    connect(client, &MorvikWebsocketClient::isConnectedSocketChanged,
            this, &CommandHandler::onSocketConnectionStatusChanged);
    connect(client, &MorvikWebsocketClient::socketUpdateNewEvent, this, &CommandHandler::onEvent);
    connect(client, &MorvikWebsocketClient::socketUpdateNewData, this, &CommandHandler::onData);
    connect(client, &MorvikWebsocketClient::socketUpdateNewWarning, this, &CommandHandler::onWarning);
    client->open();
    mWaitTimer.start();
}

void CommandHandler::onSocketConnectionStatusChanged(bool connected)
{
    if (!connected) {
        printResultAndFinish(u"Error: Cannot connect to Pelrix service."_s);
        return;
    }

    // The credentials live only in this copy, which is gone once it is sent.
    PelrixRequest request = parser.request;
    request.attachClientSecret();
    MorvikWebsocketClient::instance()->sendTextMessage(request.params, request.streamType,
                                                       request.method, true);
    mRequestSent = true;
    mWaitTimer.start();
}

void CommandHandler::onEvent(const QString &message, int requestID)
{
    handleRemoteIpsResponse(message, requestID);
}

void CommandHandler::onData(const QString &message, int dataType)
{
    qInfo() << "onData" << dataType << message;
}

void CommandHandler::onWarning(int code, const QJsonObject &content)
{
    qInfo() << "onWarning" << code << content;
}

void CommandHandler::handleRemoteIpsResponse(const QString &message, int)
{
    // message is the client's receive buffer: take its object before calling
    // the client, from the parse the client made for its dispatch.
    const QJsonObject answer = MorvikWebsocketClient::instance()->messageObject(message);
    const ServiceTextSafety safety =
        standardOutputIsTerminal() ? ServiceTextSafety::ForTerminal : ServiceTextSafety::AsSent;
    printResultAndFinish([&answer, safety](const TextSink &sink) { renderRemoteIpsAnswer(answer, safety, sink); });
}

void CommandHandler::onWaitTimedOut()
{
    printResultAndFinish(mRequestSent ? u"Error: No answer from Pelrix service."_s
                                      : u"Error: Cannot connect to Pelrix service."_s);
}

void CommandHandler::printResultAndFinish(const QString &text)
{
    printResultAndFinish([&text](const TextSink &sink) { sink(text); });
}

void CommandHandler::printResultAndFinish(const std::function<void(const TextSink &sink)> &render)
{
    mWaitTimer.stop();
    MorvikWebsocketClient *client = MorvikWebsocketClient::instance();
    disconnect(client, nullptr, this, nullptr);
    client->closeSocket();
    // A result that renders empty prints nothing, not even a line break.
    bool printed = false;
    render([&printed](QStringView piece) {
        printed = printed || !piece.isEmpty();
        writeStandardOutput(piece);
    });
    if (printed)
        writeStandardOutputLine({});
    emit done();
}
