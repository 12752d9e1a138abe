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

} // namespace WebSocketFrames
