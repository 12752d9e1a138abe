#include <QCoreApplication>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

// pelrix-minimalclient URL REQUEST: opens the secure WebSocket, sends REQUEST
// as one text message, waits for the answer and exits with status 0, or 1
// when the connection ends first. Prints nothing.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: pelrix-minimalclient URL REQUEST\n", stderr);
        return 2;
    }
    const QString request = arguments.at(2);

    QWebSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&socket, &request] {
        socket.sendTextMessage(request);
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [] { QCoreApplication::exit(1); });
    socket.open(QUrl(arguments.at(1)));
    return app.exec();
}
