#include "consoleoutput.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the given code writes to standard output and standard error.
template<typename Code>
QByteArray captureConsole(Code code)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture the console";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    code();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    file.seek(0);
    return file.readAll();
}

} // namespace

class tst_ConsoleOutput : public QObject
{
    Q_OBJECT

private slots:
    void verboseLines_data();
    void verboseLines();
    void quietHandlerWritesNothing();
};

void tst_ConsoleOutput::verboseLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("debug") << int(QtDebugMsg) << u"WebSocket connected"_s << QByteArray("[V] WebSocket connected\n");
    QTest::newRow("info") << int(QtInfoMsg) << u"method: \"remoteIp\" 120"_s
                          << QByteArray("[V] method: \"remoteIp\" 120\n");
    QTest::newRow("warning in the same form") << int(QtWarningMsg) << u"careful"_s << QByteArray("[V] careful\n");
    QTest::newRow("critical in the same form") << int(QtCriticalMsg) << u"bad"_s << QByteArray("[V] bad\n");
    QTest::newRow("empty") << int(QtDebugMsg) << QString() << QByteArray("[V] \n");
    QTest::newRow("line breaks kept, one prefix") << int(QtDebugMsg) << u"one\ntwo"_s << QByteArray("[V] one\ntwo\n");
    QTest::newRow("UTF-8") << int(QtDebugMsg) << u"Adresse \u00fcbernommen"_s
                           << QByteArray("[V] Adresse \xc3\xbc" "bernommen\n");
}

void tst_ConsoleOutput::verboseLines()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QByteArray, line);

    const QMessageLogContext context;
    QCOMPARE(captureConsole([&] { printDebugMessageHandler(QtMsgType(type), context, message); }), line);
}

void tst_ConsoleOutput::quietHandlerWritesNothing()
{
    const QMessageLogContext context;
    QCOMPARE(captureConsole([&] {
                 for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
                     notPrintMessagesHandler(type, context, u"anything"_s);
             }),
             QByteArray());
}

QTEST_APPLESS_MAIN(tst_ConsoleOutput)

#include "tst_consoleoutput.moc"
