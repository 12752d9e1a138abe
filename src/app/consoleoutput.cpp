#include "consoleoutput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

void writeStandardOutputLine(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    writeStandardOutputLine("[V] " + message.toUtf8());
}

void notPrintMessagesHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
}
