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
    void resultLines_data();
    void resultLines();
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

void tst_ConsoleOutput::resultLines_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"192.0.2.10: Address accepted"_s;
    QTest::newRow("long, ASCII") << QString(300000, u'7');
    // Pairs that begin at every even, or every odd, position: whatever the
    // length of the pieces the text is written in, some pair crosses a seam.
    const QString pairs = QString(u"\U0001F600"_s).repeated(100000);
    QTest::newRow("long, surrogate pairs from an even position") << pairs;
    QTest::newRow("long, surrogate pairs from an odd position") << u"a"_s + pairs;
    QTest::newRow("lone high surrogates") << (QString(65535, u'x') + QChar(0xd800) + u"y"_s).repeated(3) + QChar(0xd800);
}

// A result goes out as the UTF-8 of the whole text, however long it is.
void tst_ConsoleOutput::resultLines()
{
    QFETCH(QString, text);

    QCOMPARE(captureConsole([&] { writeStandardOutputLine(text); }), text.toUtf8() + '\n');
}

QTEST_APPLESS_MAIN(tst_ConsoleOutput)

#include "tst_consoleoutput.moc"
