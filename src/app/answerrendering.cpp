#include "answerrendering.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

using namespace Qt::StringLiterals;

QString renderRemoteIpsAnswer(const QJsonObject &answer)
{
    if (answer.contains(u"error"_s))
        return u"Error: "_s + answer.value(u"error"_s).toObject().value(u"message"_s).toString();

    // Rendered by the command the service says it carried out.
    const QJsonObject result = answer.value(u"result"_s).toObject();
    const QString command = result.value(u"command"_s).toString();
    if (command == u"accept"_s || command == u"deny"_s)
        return result.value(u"ipAddress"_s).toString() + u": "_s + result.value(u"message"_s).toString();
    if (command == u"list"_s) {
        QString text;
        const QJsonArray data = result.value(u"data"_s).toArray();
        for (const QJsonValue &address : data) {
            text += address.toString();
            text += u'\n';
        }
        return text;
    }
    return result.value(u"message"_s).toString();
}
