// SPDX-License-Identifier: MIT
#ifndef MORVIKCRYPT_H
#define MORVIKCRYPT_H

#include <QByteArray>
#include <QString>

// A small symmetric cipher with a 64-bit key. The enciphered form is a version
// byte (3), a flags byte, then a body chained through the key bytes and the
// previous enciphered byte: one random byte, an optional CRC-16 or SHA-1 block
// and the payload, compressed or not. The text form is its Base64.
class MorvikCrypt
{
public:
    enum CompressionMode {
        CompressIfSmaller = 0,
        CompressAlways = 1,
        CompressNever = 2,
    };

    enum IntegrityMode {
        IntegrityNone = 0,
        IntegrityCrc16 = 1,
        IntegritySha1 = 2,
    };

    enum CipherError {
        CipherOk = 0,
        CipherNoKey = 1,
        CipherBadVersion = 2,
        CipherIntegrityFailed = 3,
        // Flagged as compressed, but the payload does not decompress.
        CipherDecompressFailed = 4,
    };

    enum CipherFlag {
        FlagCompressed = 0x01,
        FlagCrc16 = 0x02,
        FlagSha1 = 0x04,
    };

    // Without a key every operation fails with CipherNoKey until setKey().
    MorvikCrypt();
    explicit MorvikCrypt(unsigned long long key);

    void setKey(unsigned long long key);
    void setCompressionMode(CompressionMode mode);
    void setIntegrityMode(IntegrityMode mode);
    CipherError lastError() const;

    // Enciphering: raw enciphered bytes, or their Base64 text. Texts are
    // taken as UTF-8.
    QByteArray encryptToByteArray(QByteArray plaintext);
    QByteArray encryptToByteArray(const QString &plaintext);
    QString encryptToString(const QString &plaintext);
    QString encryptToString(QByteArray plaintext);

    // Deciphering. The text overloads take the Base64 text form; the
    // byte-array overloads take the raw enciphered bytes.
    QByteArray decryptToByteArray(QByteArray cypher);
    QByteArray decryptToByteArray(const QString &cypher);
    QString decryptToString(const QString &cypher);
    QString decryptToString(QByteArray cypher);

private:
    void splitKey();

    unsigned long long mKey = 0;
    QByteArray mKeyParts;
    CompressionMode mCompressionMode = CompressIfSmaller;
    IntegrityMode mIntegrityMode = IntegrityCrc16;
    CipherError mLastError = CipherOk;
};

#endif // MORVIKCRYPT_H
