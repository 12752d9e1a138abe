#include "pelrixaccessapp.h"

#include "commandhandler.h"
#include "consoleoutput.h"
#include "morvikwebsocketclient.h"
#include "pelrixsettings.h"

#include <QCoreApplication>

#include <cstdlib>

using namespace Qt::StringLiterals;

int runPelrixAccess(int &argc, char **argv, std::chrono::milliseconds waitTimeout)
{
    prepareStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"PelrixAccess"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));

    // Until the client reports how its connection attempt went, the name
    // lookup of that attempt may still be running in a framework thread,
    // which the teardown below would wait for however long it takes.
    bool attemptSettled = false;
    QObject::connect(MorvikWebsocketClient::instance(), &MorvikWebsocketClient::isConnectedSocketChanged, &app,
                     [&attemptSettled] { attemptSettled = true; });

    CommandHandler handler(waitTimeout);
    QObject::connect(&handler, &CommandHandler::done, &app, &QCoreApplication::quit);
    handler.process(app);
    const int status = app.exec();
    if (!attemptSettled) {
        // The result is out; end without tearing anything down. Every run
        // whose attempt settled tears down in full, so that leak checkers
        // still judge the whole of it.
        finishStandardOutput();
        std::_Exit(status);
    }
    return status;
}
