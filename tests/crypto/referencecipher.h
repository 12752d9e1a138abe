// SPDX-License-Identifier: MIT
#ifndef REFERENCECIPHER_H
#define REFERENCECIPHER_H

#include <QByteArray>

#include <optional>

// A second, deliberately plain implementation of the enciphered form, written
// from its byte layout alone. Tests compare MorvikCrypt's output with it and
// check the build's credential texts through it.
namespace ReferenceCipher {

enum Flag : quint8 {
    Compressed = 0x01,
    Crc16 = 0x02,
    Sha1 = 0x04,
};

// CRC-16 of ISO 3309: reflected polynomial 0x1021, start 0xFFFF, inverted.
quint16 crc16(const QByteArray &data);

// qCompress's layout: the plain size as 4 bytes big-endian, then the zlib
// stream at level 9.
QByteArray compress(const QByteArray &plain);

// Version 3, the flags, then the chained body: random byte, block, payload.
QByteArray form(quint64 key, quint8 flags, quint8 randomByte, const QByteArray &block, const QByteArray &payload);

// The form enciphering must produce for a plain input under the given modes
// (MorvikCrypt's CompressionMode and IntegrityMode values).
QByteArray expectedForm(quint64 key, int compressionMode, int integrityMode, quint8 randomByte,
                        const QByteArray &plain);

// The unchained body of a version 3 form: random byte, block, payload.
QByteArray body(quint64 key, const QByteArray &form);

// The plain bytes of a form, or nothing when the version, the integrity
// block or the compressed data is wrong.
std::optional<QByteArray> decipher(quint64 key, const QByteArray &form);

} // namespace ReferenceCipher

#endif // REFERENCECIPHER_H
