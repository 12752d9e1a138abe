#include "pelrixaccessapp.h"

#include "commandhandler.h"
#include "pelrixsettings.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

int runPelrixAccess(int &argc, char **argv, std::chrono::milliseconds waitTimeout)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"PelrixAccess"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));

    CommandHandler handler(waitTimeout);
    QObject::connect(&handler, &CommandHandler::done, &app, &QCoreApplication::quit);
    handler.process(app);
    return app.exec();
}
