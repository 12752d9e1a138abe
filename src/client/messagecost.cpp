// SPDX-License-Identifier: MIT
#include "messagecost.h"

#include <algorithm>

namespace MessageCost {

namespace {

constexpr qint64 MiB = 1024 * 1024;

// What the parsed document takes, measured on the framework's JSON parser
// (64-bit figures, which are the larger) and rounded up: a container with its
// lists and their allocations; an element in its container's list; a
// string's header and alignment in its container's data. A list grows into
// address space it has not touched yet, which takes no memory. Measured at
// the cap: about 170 bytes for each [0] entry and 220 for each {"":0}, 30
// for each "a" or "1.2.3.4", 37 for each 15-character entry.
constexpr qint64 ContainerBytes = 192;
constexpr qint64 ElementBytes = 20;
constexpr qint64 StringHeaderBytes = 16;
// A string's text is kept as it came when it holds no escape, and as UTF-16
// otherwise, in a block that grows by half again as it fills.
constexpr qint64 PlainStringFactorHalves = 3;
constexpr qint64 EscapedStringFactorHalves = 6;
// Any string may be printed, converted to UTF-16 once more; one with escapes
// is also decoded into a UTF-16 text of its own while it is parsed.
constexpr qint64 PrintedStringFactor = 2;
constexpr qint64 EscapedStringParseFactor = 2;
// While the message is parsed, a run holds its text once as UTF-16 (the
// framework's joined text) and once as UTF-8, beside what the framework still
// holds of the frames it joined. Six bytes for every byte of the message was
// measured when the client still joined a copy of its own; the margin stays
// until the factor is measured anew.
constexpr qint64 HeldCopiesFactor = 6;
// The program itself, its libraries and its connection, before any message.
constexpr qint64 ProgramBytes = 24 * MiB;

} // namespace

qint64 budget(qint64 cap)
{
    return 10 * cap + 48 * MiB;
}

qint64 parseCost(QByteArrayView utf8)
{
    qint64 containers = 0;
    qint64 elements = 1;
    qint64 strings = 0;
    qint64 stringHalves = 0;
    qint64 largestString = 0;

    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size; ++i) {
        switch (utf8[i]) {
        case '[':
        case '{':
            ++containers;
            ++elements;
            break;
        case ',':
        case ':':
            ++elements;
            break;
        case '"': {
            // The string's bytes up to its closing quote.
            const qsizetype start = ++i;
            bool escaped = false;
            for (; i < size && utf8[i] != '"'; ++i) {
                if (utf8[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            }
            const qint64 length = std::min(i, size) - start;
            ++strings;
            stringHalves += length * (escaped ? EscapedStringFactorHalves : PlainStringFactorHalves);
            largestString = std::max(
                largestString, length * (PrintedStringFactor + (escaped ? EscapedStringParseFactor : 0)));
            break;
        }
        default:
            break;
        }
    }
    return containers * ContainerBytes + elements * ElementBytes + strings * StringHeaderBytes
        + stringHalves / 2 + largestString;
}

bool fitsBudget(QByteArrayView utf8, qint64 cap)
{
    const qint64 held = ProgramBytes + HeldCopiesFactor * qint64(utf8.size());
    return held <= budget(cap) && parseCost(utf8) <= budget(cap) - held;
}

} // namespace MessageCost
