// SPDX-License-Identifier: MIT
#include "answerrendering.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

// Whether a service text may hold line breaks of its own: a message may, a
// single address or list entry may not.
enum class LineBreaks { Allowed, Replaced };

bool steersTerminal(char16_t c, LineBreaks lineBreaks)
{
    if (c == u'\n')
        return lineBreaks == LineBreaks::Replaced;
    if (c == u'\t')
        return false;
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0, DEL, C1
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) // embeddings, isolates
        || c == 0x200e || c == 0x200f || c == 0x061c; // marks
}

// Every character listed above is in the Basic Multilingual Plane, so the
// text is scanned by UTF-16 unit; a surrogate is never one of them. The runs
// between replaced characters go to the sink as they are, without a copy.
void writeServiceText(QStringView text, LineBreaks lineBreaks, ServiceTextSafety safety, const TextSink &sink)
{
    if (safety == ServiceTextSafety::AsSent) {
        sink(text);
        return;
    }
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!steersTerminal(text[i].unicode(), lineBreaks))
            continue;
        sink(text.sliced(runStart, i - runStart));
        sink(u"\uFFFD");
        runStart = i + 1;
    }
    sink(text.sliced(runStart));
}

} // namespace

void renderServiceText(QStringView text, ServiceTextSafety safety, const TextSink &sink)
{
    writeServiceText(text, LineBreaks::Allowed, safety, sink);
}

void renderRemoteIpsAnswer(const QJsonObject &answer, ServiceTextSafety safety, const TextSink &sink)
{
    const auto serviceText = [safety, &sink](const QString &text, LineBreaks lineBreaks) {
        writeServiceText(text, lineBreaks, safety, sink);
    };

    if (answer.contains(u"error"_s)) {
        sink(u"Error: ");
        serviceText(answer.value(u"error"_s).toObject().value(u"message"_s).toString(), LineBreaks::Allowed);
        return;
    }

    // Rendered by the command the service says it carried out.
    const QJsonObject result = answer.value(u"result"_s).toObject();
    const QString command = result.value(u"command"_s).toString();
    if (command == u"accept"_s || command == u"deny"_s) {
        serviceText(result.value(u"ipAddress"_s).toString(), LineBreaks::Replaced);
        sink(u": ");
        serviceText(result.value(u"message"_s).toString(), LineBreaks::Allowed);
    } else if (command == u"list"_s) {
        const QJsonArray data = result.value(u"data"_s).toArray();
        // Each entry's text straight from the array, without a value of its own.
        for (const auto address : data) {
            serviceText(address.toString(), LineBreaks::Replaced);
            sink(u"\n");
        }
    } else {
        serviceText(result.value(u"message"_s).toString(), LineBreaks::Allowed);
    }
}
