// SPDX-License-Identifier: MIT
#include "morvikcrypt.h"
#ifdef PELRIX_TEST_SEAMS
#include "morvikcrypttesting.h"
#endif
#include "secretwipe.h"

#include <QCryptographicHash>
#include <QRandomGenerator64>
#include <QtEndian>

namespace {

constexpr char FormVersion = 0x03;
constexpr int HeaderSize = 2;
constexpr int KeyPartCount = 8;
constexpr int Crc16Size = 2;
constexpr int Sha1Size = 20;
constexpr int CompressionLevel = 9;

#ifdef PELRIX_TEST_SEAMS
int pinnedRandomByte = -1;
#endif

char randomByte()
{
#ifdef PELRIX_TEST_SEAMS
    if (pinnedRandomByte >= 0)
        return char(pinnedRandomByte);
#endif
    return char(QRandomGenerator64::global()->generate() & 0xFF);
}

quint16 crc16(const QByteArray &data)
{
    return qChecksum(data, Qt::ChecksumIso3309);
}

QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

// qCompress writes the uncompressed size as a 4-byte big-endian prefix. An
// empty result of qUncompress is right only when that prefix says zero.
bool declaresEmptyContent(const QByteArray &compressed)
{
    return compressed.size() >= 4 && qFromBigEndian<quint32>(compressed.constData()) == 0;
}

// One byte of a deflate stream yields at most 1032 bytes (a length and a
// distance code of one bit each for 258 bytes), so qCompress never declares
// more than that many times its stream. qUncompress sets aside the declared
// size before it reads the stream: a larger claim, up to 4 GiB, is damaged or
// forged data and is refused unread.
constexpr quint64 MaxDeflateRatio = 1032;

bool declaresPossibleSize(const QByteArray &compressed)
{
    if (compressed.size() < 4)
        return false;
    const quint64 streamSize = quint64(compressed.size() - 4);
    return qFromBigEndian<quint32>(compressed.constData()) <= streamSize * MaxDeflateRatio;
}

// The text of deciphered bytes; the bytes are overwritten once read.
QString takeText(QByteArray plain)
{
    const QString text = QString::fromUtf8(plain);
    wipeSecret(plain);
    return text;
}

} // namespace

#ifdef PELRIX_TEST_SEAMS
void setMorvikCryptRandomByteForTesting(int value)
{
    pinnedRandomByte = value < 0 ? -1 : value & 0xFF;
}
#endif

MorvikCrypt::MorvikCrypt() = default;

MorvikCrypt::MorvikCrypt(unsigned long long key)
{
    setKey(key);
}

void MorvikCrypt::setKey(unsigned long long key)
{
    mKey = key;
    splitKey();
}

void MorvikCrypt::splitKey()
{
    mKeyParts.clear();
    mKeyParts.resize(KeyPartCount, '\0');
    for (int i = 0; i < KeyPartCount; ++i)
        mKeyParts[i] = char((mKey >> (8 * i)) & 0xFF);
}

void MorvikCrypt::setCompressionMode(CompressionMode mode)
{
    mCompressionMode = mode;
}

void MorvikCrypt::setIntegrityMode(IntegrityMode mode)
{
    mIntegrityMode = mode;
}

MorvikCrypt::CipherError MorvikCrypt::lastError() const
{
    return mLastError;
}

QByteArray MorvikCrypt::encryptToByteArray(QByteArray plaintext)
{
    if (mKeyParts.isEmpty()) {
        mLastError = CipherNoKey;
        return {};
    }

    char flags = 0;
    if (mCompressionMode == CompressAlways) {
        plaintext = qCompress(plaintext, CompressionLevel);
        flags |= FlagCompressed;
    } else if (mCompressionMode == CompressIfSmaller) {
        QByteArray compressed = qCompress(plaintext, CompressionLevel);
        if (compressed.size() < plaintext.size()) {
            plaintext = compressed;
            flags |= FlagCompressed;
        }
    }

    QByteArray integrity;
    if (mIntegrityMode == IntegrityCrc16) {
        flags |= FlagCrc16;
        const quint16 crc = crc16(plaintext);
        integrity.append(char(crc >> 8)).append(char(crc & 0xFF));
    } else if (mIntegrityMode == IntegritySha1) {
        flags |= FlagSha1;
        integrity = sha1(plaintext);
    }

    QByteArray result;
    result.reserve(HeaderSize + 1 + integrity.size() + plaintext.size());
    result.append(FormVersion).append(flags).append(randomByte()).append(integrity).append(plaintext);

    // Each body byte is mixed with its key byte and the enciphered byte before it.
    char previous = 0;
    for (qsizetype i = HeaderSize; i < result.size(); ++i) {
        result[i] = char(result.at(i) ^ mKeyParts.at((i - HeaderSize) % KeyPartCount) ^ previous);
        previous = result.at(i);
    }

    mLastError = CipherOk;
    return result;
}

QByteArray MorvikCrypt::encryptToByteArray(const QString &plaintext)
{
    return encryptToByteArray(plaintext.toUtf8());
}

QString MorvikCrypt::encryptToString(const QString &plaintext)
{
    return encryptToString(plaintext.toUtf8());
}

QString MorvikCrypt::encryptToString(QByteArray plaintext)
{
    return QString::fromLatin1(encryptToByteArray(std::move(plaintext)).toBase64());
}

QByteArray MorvikCrypt::decryptToByteArray(QByteArray cypher)
{
    if (mKeyParts.isEmpty()) {
        mLastError = CipherNoKey;
        return {};
    }
    // Too short to hold the version, the flags and the random byte: nothing
    // here can be a form of any version.
    if (cypher.size() < HeaderSize + 1 || cypher.at(0) != FormVersion) {
        mLastError = CipherBadVersion;
        return {};
    }

    const char flags = cypher.at(1);
    QByteArray body = cypher.mid(HeaderSize);
    char previous = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char enciphered = body.at(i);
        body[i] = char(enciphered ^ mKeyParts.at(i % KeyPartCount) ^ previous);
        previous = enciphered;
    }
    body.remove(0, 1); // the random byte

    // From here on body holds deciphered bytes: every way out but the result
    // itself overwrites them.
    const auto fail = [this, &body](CipherError error) {
        wipeSecret(body);
        mLastError = error;
        return QByteArray();
    };

    // The CRC-16 flag wins when both integrity flags are set.
    if (flags & FlagCrc16) {
        if (body.size() < Crc16Size)
            return fail(CipherIntegrityFailed);
        const quint16 stored = qFromBigEndian<quint16>(body.constData());
        body.remove(0, Crc16Size);
        if (crc16(body) != stored)
            return fail(CipherIntegrityFailed);
    } else if (flags & FlagSha1) {
        if (body.size() < Sha1Size)
            return fail(CipherIntegrityFailed);
        const QByteArray stored = body.left(Sha1Size);
        body.remove(0, Sha1Size);
        if (sha1(body) != stored)
            return fail(CipherIntegrityFailed);
    }

    if (flags & FlagCompressed) {
        if (!declaresPossibleSize(body))
            return fail(CipherDecompressFailed);
        QByteArray plain = qUncompress(body);
        if (plain.isEmpty() && !declaresEmptyContent(body))
            return fail(CipherDecompressFailed);
        wipeSecret(body);
        body = std::move(plain);
    }

    mLastError = CipherOk;
    return body;
}

QByteArray MorvikCrypt::decryptToByteArray(const QString &cypher)
{
    return decryptToByteArray(QByteArray::fromBase64(cypher.toLatin1()));
}

QString MorvikCrypt::decryptToString(const QString &cypher)
{
    return takeText(decryptToByteArray(cypher));
}

QString MorvikCrypt::decryptToString(QByteArray cypher)
{
    return takeText(decryptToByteArray(std::move(cypher)));
}
