// SPDX-License-Identifier: MIT
#include "answerrendering.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString render(const QJsonObject &answer, ServiceTextSafety safety)
{
    QString text;
    renderRemoteIpsAnswer(answer, safety, [&text](QStringView piece) { text += piece; });
    return text;
}

} // namespace

class tst_AnswerRendering : public QObject
{
    Q_OBJECT

private slots:
    void rendering_data();
    void rendering();
    void listGoesOutEntryByEntry();
};

// Every answer with what it prints as sent (standard output not a terminal)
// and on a terminal; the line break that ends the result is not included.
void tst_AnswerRendering::rendering_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("asSent");
    QTest::addColumn<QString>("onTerminal");

    const auto row = [](const char *name, const QByteArray &answer, const QString &asSent,
                        const QString &onTerminal) { QTest::newRow(name) << answer << asSent << onTerminal; };
    const auto plainRow = [&row](const char *name, const QByteArray &answer, const QString &text) {
        row(name, answer, text, text);
    };

    // Shapes of an answer.
    plainRow("error", R"({"id":120,"error":{"code":-1,"message":"No way"}})", u"Error: No way"_s);
    plainRow("error beside result",
             R"({"id":120,"error":{"message":"No way"},"result":{"command":"clear","message":"Done"}})",
             u"Error: No way"_s);
    plainRow("error null", R"({"id":120,"error":null})", u"Error: "_s);
    plainRow("error as a string", R"({"id":120,"error":"No way"})", u"Error: "_s);
    plainRow("error message not a string", R"({"id":120,"error":{"message":7}})", u"Error: "_s);
    plainRow("accept", R"({"id":120,"result":{"command":"accept","ipAddress":"A","message":"M"}})", u"A: M"_s);
    plainRow("deny", R"({"id":120,"result":{"command":"deny","ipAddress":"A","message":"M"}})", u"A: M"_s);
    plainRow("deny without address", R"({"id":120,"result":{"command":"deny","message":"M"}})", u": M"_s);
    plainRow("accept with an address not a string",
             R"({"id":120,"result":{"command":"accept","ipAddress":[1],"message":"M"}})", u": M"_s);
    plainRow("list", R"({"id":120,"result":{"command":"list","data":["A","B"]}})", u"A\nB\n"_s);
    plainRow("list with non-strings",
             R"({"id":120,"result":{"command":"list","data":["A",5,null,true,{"a":1},["x"],"B"]}})",
             u"A\n\n\n\n\n\nB\n"_s);
    plainRow("list with an empty string", R"({"id":120,"result":{"command":"list","data":[""]}})", u"\n"_s);
    plainRow("list empty", R"({"id":120,"result":{"command":"list","data":[]}})", QString());
    plainRow("list without data", R"({"id":120,"result":{"command":"list"}})", QString());
    plainRow("list with data not an array", R"({"id":120,"result":{"command":"list","data":"A"}})", QString());
    plainRow("Accept is rendered by its message",
             R"({"id":120,"result":{"command":"Accept","ipAddress":"A","message":"M"}})", u"M"_s);
    plainRow("clear", R"({"id":120,"result":{"command":"clear","message":"Gone"}})", u"Gone"_s);
    plainRow("unknown command", R"({"id":120,"result":{"command":"purge","message":"Purged"}})", u"Purged"_s);
    plainRow("command not a string", R"({"id":120,"result":{"command":1,"message":"M"}})", u"M"_s);
    plainRow("other command without message", R"({"id":120,"result":{"command":"clear"}})", QString());
    plainRow("result without command", R"({"id":120,"result":{"message":"M"}})", u"M"_s);
    plainRow("result not an object", R"({"id":120,"result":"M"})", QString());
    plainRow("neither error nor result", R"({"id":120})", QString());
    plainRow("text beyond ASCII", R"({"id":120,"result":{"command":"clear","message":"Gelöscht ✓ 😀"}})",
             u"Gel\u00f6scht \u2713 \U0001F600"_s);

    // What a terminal must not receive. JSON escapes carry the characters.
    row("escape sequences in a message", R"({"id":120,"result":{"command":"clear","message":"\u001b[31mred\u001b]0;t\u0007"}})",
        u"\x1b[31mred\x1b]0;t\x07"_s, u"\uFFFD[31mred\uFFFD]0;t\uFFFD"_s);
    row("C0 controls in an error message",
        R"({"id":120,"error":{"message":"a\u0000b\rc\bd\u001f"}})", u"Error: a\0b\rc\bd\x1f"_s,
        u"Error: a\uFFFDb\uFFFDc\uFFFDd\uFFFD"_s);
    row("DEL and C1 controls", R"({"id":120,"result":{"command":"clear","message":"\u007f\u0080\u009b2J\u009f"}})",
        u"\x7f\u0080\u009b2J\u009f"_s, u"\uFFFD\uFFFD\uFFFD2J\uFFFD"_s);
    row("bidi controls in an address",
        R"({"id":120,"result":{"command":"accept","ipAddress":"\u202a\u202b\u202c\u202d\u202e1\u2066\u2067\u2068\u2069\u200e\u200f\u061c","message":"M"}})",
        u"\u202a\u202b\u202c\u202d\u202e1\u2066\u2067\u2068\u2069\u200e\u200f\u061c: M"_s,
        QString(5, QChar(0xfffd)) + u'1' + QString(7, QChar(0xfffd)) + u": M"_s);
    row("line feed in a message kept, in an address replaced",
        R"({"id":120,"result":{"command":"deny","ipAddress":"A\nB","message":"one\ntwo"}})", u"A\nB: one\ntwo"_s,
        u"A\uFFFDB: one\ntwo"_s);
    row("line feed in a list entry replaced", R"({"id":120,"result":{"command":"list","data":["A\nB","C\r"]}})",
        u"A\nB\nC\r\n"_s, u"A\uFFFDB\nC\uFFFD\n"_s);
    plainRow("tab kept everywhere", R"({"id":120,"result":{"command":"accept","ipAddress":"A\tB","message":"M\tN"}})",
             u"A\tB: M\tN"_s);
    // Neighbours of the replaced ranges, and other invisible characters
    // outside the rule, stay.
    plainRow("characters next to the ranges kept",
             R"({"id":120,"result":{"command":"list","data":[" ~\u00a0\u00ff","\u2029\u202f\u2065\u206a","\u200d\u200b\u061b\u061d"]}})",
             u" ~\u00a0\u00ff\n\u2029\u202f\u2065\u206a\n\u200d\u200b\u061b\u061d\n"_s);
    row("controls around a character outside the BMP",
        R"({"id":120,"result":{"command":"clear","message":"\u001b😀\u202e"}})", u"\x1b\U0001F600\u202e"_s,
        u"\uFFFD\U0001F600\uFFFD"_s);
}

void tst_AnswerRendering::rendering()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, asSent);
    QFETCH(QString, onTerminal);

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(answer, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(render(object, ServiceTextSafety::AsSent), asSent);
    QCOMPARE(render(object, ServiceTextSafety::ForTerminal), onTerminal);
}

// A long list is never gathered into one text: no piece holds more than one
// entry, so the output takes each entry as it is rendered.
void tst_AnswerRendering::listGoesOutEntryByEntry()
{
    QJsonArray data;
    QString expected;
    qsizetype longestAddress = 0;
    for (int i = 0; i < 10000; ++i) {
        const QString address = u"198.51.%1.%2"_s.arg(i / 256).arg(i % 256);
        data.append(address);
        expected += address + u'\n';
        longestAddress = qMax(longestAddress, address.size());
    }
    const QJsonObject answer{{u"result"_s, QJsonObject{{u"command"_s, u"list"_s}, {u"data"_s, data}}}};

    for (const ServiceTextSafety safety : {ServiceTextSafety::AsSent, ServiceTextSafety::ForTerminal}) {
        QString text;
        qsizetype longestPiece = 0;
        renderRemoteIpsAnswer(answer, safety, [&](QStringView piece) {
            text += piece;
            longestPiece = qMax(longestPiece, piece.size());
        });
        QCOMPARE(text, expected);
        QCOMPARE_LE(longestPiece, longestAddress);
    }
}

QTEST_APPLESS_MAIN(tst_AnswerRendering)

#include "tst_answerrendering.moc"
