#include "consoleoutput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Characters encoded at a time: a long result is never held twice in full.
constexpr qsizetype SliceLength = 64 * 1024;

} // namespace

void writeStandardOutputLine(QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = qMin(start + SliceLength, text.size());
        // A surrogate pair stays in one slice, so that every slice encodes
        // exactly as it does within the whole text.
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end;
        const QByteArray bytes = text.sliced(start, end - start).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        start = end;
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    writeStandardOutputLine(u"[V] "_s + message);
}

void notPrintMessagesHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
}
