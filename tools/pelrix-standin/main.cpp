// SPDX-License-Identifier: MIT
#include "pelrixsettings.h"
#include "standincommandline.h"
#include "standinoptions.h"
#include "standinserver.h"
#include "unixsignalwatcher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(u"pelrix-standin"_s);
    app.setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));

    QTextStream out(stdout);
    QTextStream err(stderr);

    StandinOptions options;
    QString error = StandinCommandLine::parse(app, options);

    UnixSignalWatcher signalWatcher;
    if (error.isEmpty() && !(signalWatcher.watch(SIGTERM) && signalWatcher.watch(SIGINT)))
        error = u"cannot catch SIGTERM and SIGINT"_s;

    StandinServer server(options);
    if (error.isEmpty() && !server.listen())
        error = server.errorString();
    if (!error.isEmpty()) {
        err << "pelrix-standin: " << error << Qt::endl;
        return 1;
    }

    QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &app, [&out, &server] {
        for (const QString &address : server.allowList())
            out << address << '\n';
        out.flush();
        QCoreApplication::quit();
    });

    out << "pelrix-standin: listening on " << server.url().toString() << Qt::endl;
    return app.exec();
}
