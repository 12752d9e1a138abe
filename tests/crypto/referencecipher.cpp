// SPDX-License-Identifier: MIT
#include "referencecipher.h"

#include <QCryptographicHash>

namespace ReferenceCipher {

namespace {

quint8 keyByte(quint64 key, qsizetype position)
{
    return quint8(key >> (8 * (position % 8)));
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(quint8(value >> shift)));
    return bytes;
}

QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

} // namespace

quint16 crc16(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

QByteArray compress(const QByteArray &plain)
{
    // Only the zlib stream is taken from qCompress; the prefix is built here.
    return bigEndian32(quint32(plain.size())) + qCompress(plain, 9).mid(4);
}

QByteArray form(quint64 key, quint8 flags, quint8 randomByte, const QByteArray &block, const QByteArray &payload)
{
    const QByteArray plainBody = char(randomByte) + block + payload;
    QByteArray result;
    result.append(char(0x03)).append(char(flags));
    quint8 previous = 0;
    for (qsizetype i = 0; i < plainBody.size(); ++i) {
        const quint8 enciphered = quint8(plainBody.at(i)) ^ keyByte(key, i) ^ previous;
        result.append(char(enciphered));
        previous = enciphered;
    }
    return result;
}

QByteArray expectedForm(quint64 key, int compressionMode, int integrityMode, quint8 randomByte,
                        const QByteArray &plain)
{
    quint8 flags = 0;
    QByteArray payload = plain;
    const QByteArray compressed = compress(plain);
    if (compressionMode == 1 || (compressionMode == 0 && compressed.size() < plain.size())) {
        payload = compressed;
        flags |= Compressed;
    }
    QByteArray block;
    if (integrityMode == 1) {
        const quint16 crc = crc16(payload);
        block.append(char(crc >> 8)).append(char(crc & 0xFF));
        flags |= Crc16;
    } else if (integrityMode == 2) {
        block = sha1(payload);
        flags |= Sha1;
    }
    return form(key, flags, randomByte, block, payload);
}

QByteArray body(quint64 key, const QByteArray &form)
{
    QByteArray plainBody;
    quint8 previous = 0;
    for (qsizetype i = 2; i < form.size(); ++i) {
        const quint8 enciphered = quint8(form.at(i));
        plainBody.append(char(enciphered ^ keyByte(key, i - 2) ^ previous));
        previous = enciphered;
    }
    return plainBody;
}

std::optional<QByteArray> decipher(quint64 key, const QByteArray &form)
{
    if (form.size() < 3 || form.at(0) != 0x03)
        return std::nullopt;
    const quint8 flags = quint8(form.at(1));
    QByteArray rest = body(key, form).mid(1);
    if (flags & Crc16) {
        if (rest.size() < 2)
            return std::nullopt;
        const quint16 stored = quint16(quint8(rest.at(0)) << 8 | quint8(rest.at(1)));
        rest = rest.mid(2);
        if (crc16(rest) != stored)
            return std::nullopt;
    } else if (flags & Sha1) {
        if (rest.size() < 20 || sha1(rest.mid(20)) != rest.left(20))
            return std::nullopt;
        rest = rest.mid(20);
    }
    if (flags & Compressed) {
        if (rest.size() < 4)
            return std::nullopt;
        const QByteArray plain = qUncompress(rest);
        if (bigEndian32(quint32(plain.size())) != rest.left(4))
            return std::nullopt;
        rest = plain;
    }
    return rest;
}

} // namespace ReferenceCipher
