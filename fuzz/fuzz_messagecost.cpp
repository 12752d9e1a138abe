// SPDX-License-Identifier: MIT
// A message text of the service, judged by the cost scan before any parse.
// The input is the text's UTF-8 bytes, as the client hands them to the scan.
//
// Checked besides memory and undefined behaviour: for a text the framework's
// JSON parser takes, the scan counts at least what the parsed document holds,
// sixteen bytes for every value and every key and the bytes of every string;
// and a text the budget takes costs no more than the budget.

#include "fuzzsupport.h"
#include "messagecost.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <cstdint>

namespace {

// What any parse of the document needs at the least.
qint64 leastCost(const QJsonValue &value)
{
    constexpr qint64 ValueBytes = 16;
    qint64 cost = ValueBytes;
    if (value.isString()) {
        cost += value.toString().toUtf8().size();
    } else if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            cost += leastCost(item);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member)
            cost += ValueBytes + member.key().toUtf8().size() + leastCost(member.value());
    }
    return cost;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 cost = MessageCost::parseCost(text);
    FuzzSupport::check(cost >= 0, "the cost is never negative");

    constexpr qint64 SmallestCap = 65536;
    if (MessageCost::fitsBudget(text, SmallestCap))
        FuzzSupport::check(cost <= MessageCost::budget(SmallestCap), "a text the budget takes costs no more than it");

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const qint64 least = leastCost(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    FuzzSupport::check(cost >= least, "the scan counts at least every value, key and string byte of the document");
    return 0;
}
