#include "globalfcn.h"

#include "requestidtesting.h"

namespace {

// The largest counter whose ids still fit a signed 32-bit integer for every
// type code 0..99 (21474835 * 100 + 99 = 2147483599). Wrapping here keeps
// every id positive with its type code in the last two digits.
constexpr int MaxRequestIndex = 21474835;

int lastRequestIndex = 0;

} // namespace

void setLastRequestIndexForTesting(int value)
{
    lastRequestIndex = value;
}

GlobalFcn::GlobalFcn(QObject *parent)
    : QObject(parent)
{
}

GlobalFcn::~GlobalFcn() = default;

int GlobalFcn::generateRequestID(int type)
{
    lastRequestIndex = lastRequestIndex < MaxRequestIndex ? lastRequestIndex + 1 : 1;

    QString typeText = QString::number(type);
    if (type <= 9)
        typeText.prepend(QLatin1Char('0'));
    return (QString::number(lastRequestIndex) + typeText).toInt();
}

int GlobalFcn::getStreamTypeFromRequestID(int requestID)
{
    const QString idText = QString::number(requestID);
    return (idText.size() > 2 ? idText.right(2) : idText).toInt();
}
