#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

// pelrix-floorclient URL REQUEST: the tool's job for "ip list" done the
// plainest way with the same framework: opens the secure WebSocket, sends
// REQUEST as one text message, parses the answer with QJsonDocument and prints
// each address of its list on a line of its own, then an empty line (nothing
// for an empty list), as the tool does. Exits with status 0, or 1 when the
// connection ends first. No bound, no cap, no terminal safety: the floor of
// what the tool does, not a second tool.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: pelrix-floorclient URL REQUEST\n", stderr);
        return 2;
    }
    const QString request = arguments.at(2);

    QWebSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&socket, &request] {
        socket.sendTextMessage(request);
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &app, [](const QString &message) {
        const QJsonArray list = QJsonDocument::fromJson(message.toUtf8())
                                    .object().value("result"_L1).toObject().value("data"_L1).toArray();
        for (const QJsonValue &address : list) {
            const QByteArray line = address.toString().toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        if (!list.isEmpty())
            std::fputc('\n', stdout);
        QCoreApplication::exit(0);
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [] { QCoreApplication::exit(1); });
    socket.open(QUrl(arguments.at(1)));
    return app.exec();
}
