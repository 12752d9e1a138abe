// SPDX-License-Identifier: MIT
// The payload cipher's deciphering, on raw enciphered bytes and on Base64
// texts, under every flags byte.
//
// Input: byte 0 modulo 4 picks the case, bytes 1 to 8 are the key (least
// significant byte first), the rest depends on the case:
//   0  an enciphered form as raw bytes, given to both byte-array overloads;
//   1  a text form, the bytes read as Latin-1, given to both text overloads;
//   2  a flags byte, then a payload: enciphered with the integrity block that
//      those flags name already right, so that every flag combination gets
//      past the check into decompression;
//   3  a modes byte (compression in bits 0-1, integrity in bits 2-3), then
//      plain data: enciphered and deciphered, it must come back unchanged.

#include "fuzzsupport.h"
#include "morvikcrypt.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t KeyStart = 1;
constexpr size_t KeySize = 8;
constexpr size_t RestStart = KeyStart + KeySize;

QByteArray integrityBlock(char flags, const QByteArray &payload)
{
    if (flags & MorvikCrypt::FlagCrc16) {
        const quint16 crc = qChecksum(payload, Qt::ChecksumIso3309);
        return QByteArray().append(char(crc >> 8)).append(char(crc & 0xFF));
    }
    if (flags & MorvikCrypt::FlagSha1)
        return QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    return {};
}

void decipherRaw(MorvikCrypt &crypt, const QByteArray &form)
{
    crypt.decryptToByteArray(form);
    crypt.decryptToString(form);
}

void decipherText(MorvikCrypt &crypt, const QString &text)
{
    crypt.decryptToByteArray(text);
    crypt.decryptToString(text);
}

void decipherWithRightIntegrity(MorvikCrypt &crypt, char flags, const QByteArray &payload)
{
    crypt.setCompressionMode(MorvikCrypt::CompressNever);
    crypt.setIntegrityMode(MorvikCrypt::IntegrityNone);
    QByteArray form = crypt.encryptToByteArray(integrityBlock(flags, payload) + payload);
    form[1] = flags;
    const QByteArray plain = crypt.decryptToByteArray(form);
    FuzzSupport::check(crypt.lastError() != MorvikCrypt::CipherIntegrityFailed,
                       "a right integrity block passes the check");
    if (!(flags & MorvikCrypt::FlagCompressed))
        FuzzSupport::check(plain == payload, "an uncompressed payload comes back as it is");
}

void roundTrip(MorvikCrypt &crypt, char modes, const QByteArray &plain)
{
    crypt.setCompressionMode(MorvikCrypt::CompressionMode(modes & 0x03));
    crypt.setIntegrityMode(MorvikCrypt::IntegrityMode((modes >> 2) & 0x03));

    const QByteArray back = crypt.decryptToByteArray(crypt.encryptToByteArray(plain));
    FuzzSupport::check(crypt.lastError() == MorvikCrypt::CipherOk && back == plain,
                       "enciphered bytes decipher to themselves");

    const QString text = QString::fromUtf8(plain);
    const QString textBack = crypt.decryptToString(crypt.encryptToString(text));
    FuzzSupport::check(crypt.lastError() == MorvikCrypt::CipherOk && textBack == text,
                       "an enciphered text deciphers to itself");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The framework warns about payloads that do not decompress.
    FuzzSupport::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < RestStart)
        return 0;
    unsigned long long key = 0;
    for (size_t i = 0; i < KeySize; ++i)
        key |= static_cast<unsigned long long>(data[KeyStart + i]) << (8 * i);
    MorvikCrypt crypt(key);

    const char *rest = reinterpret_cast<const char *>(data + RestStart);
    const qsizetype restSize = qsizetype(size - RestStart);
    switch (data[0] % 4) {
    case 0:
        decipherRaw(crypt, QByteArray(rest, restSize));
        break;
    case 1:
        decipherText(crypt, QString::fromLatin1(rest, restSize));
        break;
    case 2:
        if (restSize > 0)
            decipherWithRightIntegrity(crypt, rest[0], QByteArray(rest + 1, restSize - 1));
        break;
    default:
        if (restSize > 0)
            roundTrip(crypt, rest[0], QByteArray(rest + 1, restSize - 1));
        break;
    }
    return 0;
}
