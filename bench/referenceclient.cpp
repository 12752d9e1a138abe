// SPDX-License-Identifier: MIT
#include "ondemandroots.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The floor of the tool's job for "ip list", done the plainest way with the
// same framework: parse the answer with QJsonDocument and print each address
// of its list on a line of its own, then an empty line (nothing for an empty
// list), as the tool does. No bound, no cap, no terminal safety.
void printList(const QString &message)
{
    const QJsonArray list = QJsonDocument::fromJson(message.toUtf8())
                                .object().value("result"_L1).toObject().value("data"_L1).toArray();
    for (const QJsonValue &address : list) {
        const QByteArray line = address.toString().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    if (!list.isEmpty())
        std::fputc('\n', stdout);
}

} // namespace

// pelrix-referenceclient wait|list URL REQUEST: opens the secure WebSocket,
// sends REQUEST as one text message and waits for the answer. "wait" then
// exits, parsing and printing nothing: the floor of the tool's stack. "list"
// prints the answer's list first: the floor of the tool's job. Exits with
// status 0, or 1 when the connection ends first.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The tool's stack includes how its TLS back end finds the roots.
    OnDemandRoots::enableWhereHashed();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 || (arguments.at(1) != "wait"_L1 && arguments.at(1) != "list"_L1)) {
        std::fputs("usage: pelrix-referenceclient wait|list URL REQUEST\n", stderr);
        return 2;
    }
    const bool print = arguments.at(1) == "list"_L1;
    const QString request = arguments.at(3);

    QWebSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&socket, &request] {
        socket.sendTextMessage(request);
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &app, [print](const QString &message) {
        if (print)
            printList(message);
        QCoreApplication::exit(0);
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [] { QCoreApplication::exit(1); });
    socket.open(QUrl(arguments.at(2)));
    return app.exec();
}
