// SPDX-License-Identifier: MIT
#include "messagecost.h"

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <limits>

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
// While the message is parsed, a run holds its text as UTF-16 twice (the
// framework's joined text and the client's own) and once as UTF-8, beside
// what the socket still holds of its last frame and the slack of the joined
// texts: measured at the cap in 256 KiB frames, one long string takes 6.6
// bytes for each of its bytes over the program, its parsed copy included.
constexpr qint64 HeldCopiesFactor = 6;
// The program itself, its libraries and its connection, before any message.
constexpr qint64 ProgramBytes = 24 * MiB;

// What the socket may hold beyond what is left of the cap: a frame a little
// over the cap must still reach the count, and a frame's header is at most
// 14 bytes.
constexpr qint64 FrameLimitMargin = 64 * 1024 + 14;

// Address space and data a run takes after it connects, before and beside
// an answer (its TLS, the framework's threads and buffers), and for each byte
// of an answer at the cap, measured under prlimit with lists at the cap in
// one frame and in 256 KiB frames, and rounded up.
constexpr qint64 RoomBaseBytes = 48 * MiB;
constexpr qint64 RoomFactor = 18;

// The figure of a "Name:   123 kB" line of /proc/self/status, in bytes.
qint64 statusBytes(const QByteArray &status, QByteArrayView name)
{
    const qsizetype at = status.indexOf(name);
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    QByteArray figure = status.mid(at + name.size(), end < 0 ? -1 : end - at - name.size());
    figure.replace("kB", "");
    return figure.trimmed().toLongLong() * 1024;
}

// What is left under one limit, or the largest figure when there is none.
qint64 leftUnder(int resource, qint64 used)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(limit.rlim_cur) - used;
}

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

qint64 roomNeeded(qint64 cap)
{
    return RoomBaseBytes + RoomFactor * cap;
}

std::optional<qint64> capForRoom(qint64 cap, qint64 room)
{
    if (room < RoomBaseBytes)
        return std::nullopt;
    if (room >= roomNeeded(cap))
        return cap;
    return (room - RoomBaseBytes) / RoomFactor;
}

std::optional<qint64> processRoom()
{
    // Unreadable, what the process uses counts as nothing.
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qint64 room = std::min(leftUnder(RLIMIT_AS, statusBytes(status, "VmSize:")),
                                 leftUnder(RLIMIT_DATA, statusBytes(status, "VmData:")));
    if (room == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return room;
}

Intake::Intake(qint64 cap)
    : mCap(cap)
{
}

bool Intake::take(qint64 bytes, bool isLastFrame)
{
    mTaken += bytes;
    if (mTaken > mCap)
        return false;
    if (isLastFrame)
        mTaken = 0;
    return true;
}

qint64 Intake::frameLimit() const
{
    return mCap - mTaken + FrameLimitMargin;
}

} // namespace MessageCost
