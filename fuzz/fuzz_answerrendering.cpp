// SPDX-License-Identifier: MIT
// An answer's text to the printed result, through the command handler's own
// slot for answers, as the tool takes it from the service client: parse, render,
// print. Then the same answer rendered for a terminal beside its rendering as
// sent. The input is the message text, read as UTF-8.

#include "answerrendering.h"
#include "commandhandler.h"
#include "fuzzsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// The characters a terminal must never receive from the service, by the
// tool's documented rule; a line feed is judged apart.
bool steersTerminal(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

QString render(const QJsonObject &answer, ServiceTextSafety safety)
{
    QString text;
    renderRemoteIpsAnswer(answer, safety, [&text](QStringView piece) { text += piece; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLog();
    // The result is printed on standard output; only producing it counts here.
    FuzzSupport::check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString message = QString::fromUtf8(bytes);
    {
        CommandHandler handler(std::chrono::seconds(1));
        int finished = 0;
        QObject::connect(&handler, &CommandHandler::done, &handler, [&finished] { ++finished; });
        FuzzSupport::check(QMetaObject::invokeMethod(&handler, "onEvent", Q_ARG(QString, message), Q_ARG(int, 120)),
                           "the handler has the slot onEvent(QString, int)");
        FuzzSupport::check(finished == 1, "every answer finishes the command once");
    }

    // Each character unsafe on a terminal becomes one U+FFFD there, and
    // nothing else changes: a line feed stays only where a message may hold it.
    const QJsonObject answer = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString asSent = render(answer, ServiceTextSafety::AsSent);
    const QString forTerminal = render(answer, ServiceTextSafety::ForTerminal);
    FuzzSupport::check(asSent.size() == forTerminal.size(), "the terminal rendering replaces one for one");
    for (qsizetype i = 0; i < asSent.size(); ++i) {
        const char16_t sent = asSent.at(i).unicode();
        const char16_t shown = forTerminal.at(i).unicode();
        if (sent == shown)
            FuzzSupport::check(!steersTerminal(shown), "no unsafe character reaches a terminal");
        else
            FuzzSupport::check(shown == 0xfffd && (sent == u'\n' || steersTerminal(sent)),
                               "only unsafe characters and line feeds are replaced, by U+FFFD");
    }
    return 0;
}
