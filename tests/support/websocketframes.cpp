// SPDX-License-Identifier: MIT
#include "websocketframes.h"

#include <QtEndian>

namespace WebSocketFrames {

QByteArray frameHeader(quint8 firstByte, quint64 length)
{
    QByteArray header(1, char(firstByte));
    if (length < 126) {
        header.append(char(length));
    } else if (length <= 0xffff) {
        header.append(char(126));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        header.append(bytes, 2);
    } else {
        header.append(char(127));
        char bytes[8];
        qToBigEndian(length, bytes);
        header.append(bytes, 8);
    }
    return header;
}

QByteArray frame(quint8 opcode, const QByteArray &payload, bool final)
{
    return frameHeader((final ? Fin : 0) | opcode, quint64(payload.size())) + payload;
}

QByteArray frames(const QByteArray &text, qsizetype size)
{
    QByteArray result;
    for (qsizetype start = 0; start < text.size(); start += size)
        result += frame(start == 0 ? Text : Continuation, text.mid(start, size), start + size >= text.size());
    return result;
}

std::optional<ClientFrame> takeClientFrame(QByteArray &received)
{
    if (received.size() < 2)
        return std::nullopt;
    const auto byte = [&received](qsizetype index) { return quint8(received.at(index)); };
    qsizetype headerSize = 2;
    quint64 length = byte(1) & 0x7f;
    if (length == 126) {
        headerSize += 2;
        if (received.size() < headerSize)
            return std::nullopt;
        length = qFromBigEndian<quint16>(received.constData() + 2);
    } else if (length == 127) {
        headerSize += 8;
        if (received.size() < headerSize)
            return std::nullopt;
        length = qFromBigEndian<quint64>(received.constData() + 2);
    }
    const bool masked = byte(1) & 0x80;
    const qsizetype maskAt = headerSize;
    if (masked)
        headerSize += 4;
    if (received.size() < headerSize || quint64(received.size() - headerSize) < length)
        return std::nullopt;

    ClientFrame frame{ quint8(byte(0) & 0x0f), bool(byte(0) & Fin), received.mid(headerSize, qsizetype(length)) };
    if (masked) {
        for (qsizetype i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = char(frame.payload.at(i) ^ received.at(maskAt + i % 4));
    }
    received.remove(0, headerSize + qsizetype(length));
    return frame;
}

} // namespace WebSocketFrames
