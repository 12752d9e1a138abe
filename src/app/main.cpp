#include "commandhandler.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"PelrixAccess"_s);
    QCoreApplication::setApplicationVersion(u"4.8.51.37-beta"_s);

    CommandHandler handler(std::chrono::milliseconds(PELRIX_WAIT_TIMEOUT_MS));
    QObject::connect(&handler, &CommandHandler::done, &app, &QCoreApplication::quit);
    handler.process(app);
    return app.exec();
}
