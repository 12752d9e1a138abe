#ifndef CONSOLEOUTPUT_H
#define CONSOLEOUTPUT_H

#include <QStringView>
#include <QtGlobal>

class QMessageLogContext;
class QString;

// Message handlers for the framework's log: verbose runs show every message on
// standard output as "[V] <text>", other runs show none at all.
void printDebugMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void notPrintMessagesHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Writes one line to standard output in UTF-8 and flushes, so results and
// log lines appear in the order they were produced.
void writeStandardOutputLine(QStringView text);

#endif // CONSOLEOUTPUT_H
