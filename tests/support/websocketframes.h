// SPDX-License-Identifier: MIT
#ifndef WEBSOCKETFRAMES_H
#define WEBSOCKETFRAMES_H

#include <QByteArray>

#include <optional>

// WebSocket frames as a service writes them, including ones no WebSocket
// server library would send, and the client's frames as a service reads them.
namespace WebSocketFrames {

// Frame opcodes, and the final-frame bit of the first byte.
enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xa };
constexpr quint8 Fin = 0x80;

// A server frame header: first byte as given, then the payload length in the
// shortest form (servers do not mask).
QByteArray frameHeader(quint8 firstByte, quint64 length);
QByteArray frame(quint8 opcode, const QByteArray &payload, bool final = true);
// A text message in frames of at most the given payload size.
QByteArray frames(const QByteArray &text, qsizetype size);

// A frame as the client sent it, its payload unmasked.
struct ClientFrame
{
    quint8 opcode = 0;
    bool final = false;
    QByteArray payload;
};

// Takes the first frame off what a client has sent, once all of it is there.
std::optional<ClientFrame> takeClientFrame(QByteArray &received);

} // namespace WebSocketFrames

#endif // WEBSOCKETFRAMES_H
