// SPDX-License-Identifier: MIT
#include "morvikcrypt.h"
#include "morvikcrypttesting.h"
#include "referencecipher.h"
#include "secretwipetesting.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <malloc.h>
#include <string.h>

using namespace Qt::StringLiterals;

// Blocks freed while a marker is set are searched for it, so that a
// deciphered copy that goes back to the heap as it was is seen there. The
// sanitizers bring a free() of their own.
namespace FreedBlocks {
QByteArrayView marker;
int holdingMarker = 0;
} // namespace FreedBlocks

#if defined(__SANITIZE_ADDRESS__)
#define PELRIX_FREE_IS_THE_SANITIZERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELRIX_FREE_IS_THE_SANITIZERS
#endif
#endif

#ifndef PELRIX_FREE_IS_THE_SANITIZERS
extern "C" void __libc_free(void *block) noexcept;

extern "C" void free(void *block) noexcept
{
    if (block && !FreedBlocks::marker.isEmpty()
        && memmem(block, malloc_usable_size(block), FreedBlocks::marker.data(), size_t(FreedBlocks::marker.size())))
        ++FreedBlocks::holdingMarker;
    __libc_free(block);
}
#endif

namespace {

constexpr quint64 Key = 0x0123456789abcdefULL;
constexpr quint64 OtherKey = 0xfedcba9876543210ULL;

const char *compressionName(int mode)
{
    static const char *const names[] = {"ifsmaller", "always", "never"};
    return names[mode];
}

const char *integrityName(int mode)
{
    static const char *const names[] = {"none", "crc16", "sha1"};
    return names[mode];
}

MorvikCrypt cipher(int compression, int integrity, quint64 key = Key)
{
    MorvikCrypt crypt(key);
    crypt.setCompressionMode(MorvikCrypt::CompressionMode(compression));
    crypt.setIntegrityMode(MorvikCrypt::IntegrityMode(integrity));
    return crypt;
}

// Bytes that do not compress, the same in every run.
QByteArray mixedBytes(int size)
{
    QRandomGenerator generator(size);
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(generator.bounded(256)));
    return bytes;
}

// An input whose compressed form is exactly as long as the input itself.
QByteArray compressesToTheSameSize()
{
    for (int run = 0; run < 200; ++run) {
        const QByteArray input = QByteArray(run, 'a') + mixedBytes(100);
        if (qCompress(input, 9).size() == input.size())
            return input;
    }
    return {};
}

QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

QByteArray crcBlock(const QByteArray &data)
{
    const quint16 crc = ReferenceCipher::crc16(data);
    return QByteArray().append(char(crc >> 8)).append(char(crc & 0xFF));
}

// Deciphers the form as bytes and as Base64 text, each outcome recorded
// anew, not left over from the operation before.
void compareDeciphered(const QByteArray &form, int error, const QByteArray &plain)
{
    MorvikCrypt crypt(Key);
    crypt.encryptToByteArray(QByteArray("before"));
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
    const QByteArray result = crypt.decryptToByteArray(form);
    QCOMPARE(int(crypt.lastError()), error);
    QCOMPARE(result, plain);

    QCOMPARE(crypt.decryptToString(QString::fromLatin1(form.toBase64())), QString::fromUtf8(plain));
    QCOMPARE(int(crypt.lastError()), error);
}

} // namespace

class tst_MorvikCrypt : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void referenceCrc16MatchesTheCheckValue();
    void roundTrip_data();
    void roundTrip();
    void exactLayout_data();
    void exactLayout();
    void textFormIsBase64OfTheByteForm();
    void randomByteVariesBetweenEncipherings();
    void keylessObjectFailsUntilKeyed();
    void decipherFailures_data();
    void decipherFailures();
    void compressedPayloads_data();
    void compressedPayloads();
    void truncatedFormsFail_data();
    void truncatedFormsFail();
    void anyChangedByteFailsTheSha1Check();
    void textFormSkipsCharactersOutsideTheAlphabet();
    void decipheredBytesAreOverwritten_data();
    void decipheredBytesAreOverwritten();
    void compressedPayloadIsOverwritten();
};

void tst_MorvikCrypt::cleanup()
{
    setMorvikCryptRandomByteForTesting(-1);
}

// The reference CRC must itself be right for the layout checks to mean anything.
void tst_MorvikCrypt::referenceCrc16MatchesTheCheckValue()
{
    QCOMPARE(ReferenceCipher::crc16("123456789"), quint16(0x906E));
    QCOMPARE(ReferenceCipher::crc16(QByteArray()), quint16(0x0000));
}

void tst_MorvikCrypt::roundTrip_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("integrity");
    QTest::addColumn<QByteArray>("plain");

    const QList<QPair<const char *, QByteArray>> inputs = {
        {"0 bytes", QByteArray()},
        {"1 byte", QByteArray("x")},
        {"7 bytes", mixedBytes(7)},
        {"8 bytes", mixedBytes(8)},
        {"9 bytes", mixedBytes(9)},
        {"5000 mixed bytes", mixedBytes(5000)},
        {"5000 equal bytes", QByteArray(5000, 'a')},
        {"UTF-8 text", u"Grüße, 你好 🙂"_s.toUtf8()},
    };
    for (int compression = 0; compression < 3; ++compression) {
        for (int integrity = 0; integrity < 3; ++integrity) {
            for (const auto &[name, plain] : inputs) {
                QTest::addRow("%s,%s,%s", compressionName(compression), integrityName(integrity), name)
                    << compression << integrity << plain;
            }
        }
    }
}

void tst_MorvikCrypt::roundTrip()
{
    QFETCH(int, compression);
    QFETCH(int, integrity);
    QFETCH(QByteArray, plain);

    MorvikCrypt crypt = cipher(compression, integrity);
    const QByteArray form = crypt.encryptToByteArray(plain);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
    QCOMPARE(form.at(0), char(0x03));
    const std::optional<QByteArray> reference = ReferenceCipher::decipher(Key, form);
    QVERIFY(reference.has_value());
    QCOMPARE(*reference, plain);

    const quint8 flags = quint8(form.at(1));
    const int blockSize = integrity == 1 ? 2 : integrity == 2 ? 20 : 0;
    const qsizetype payloadSize = (flags & 0x01) ? ReferenceCipher::compress(plain).size() : plain.size();
    QCOMPARE(form.size(), 3 + blockSize + payloadSize);

    QCOMPARE(crypt.decryptToByteArray(form), plain);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);

    // The text operations, on the same bytes read as UTF-8.
    const QString text = QString::fromUtf8(plain);
    const QString textForm = crypt.encryptToString(text);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
    QCOMPARE(crypt.decryptToString(textForm), text);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
    QCOMPARE(crypt.decryptToByteArray(crypt.encryptToString(plain)), plain);
    QCOMPARE(crypt.decryptToString(crypt.encryptToByteArray(text)), text);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
}

void tst_MorvikCrypt::exactLayout_data()
{
    QTest::addColumn<quint64>("key");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("integrity");
    QTest::addColumn<int>("randomByte");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("size");

    // size -1: not checked on its own, the whole form is.
    QTest::newRow("empty, never, none") << Key << 2 << 0 << 0x5a << QByteArray() << 0x00 << 3;
    QTest::newRow("empty, always, none: only the length prefix")
        << Key << 1 << 0 << 0x00 << QByteArray() << 0x01 << 3 + 4;
    QTest::newRow("10 bytes, never, sha1") << Key << 2 << 2 << 0xff << mixedBytes(10) << 0x04 << 33;
    QTest::newRow("10 bytes, never, crc16") << Key << 2 << 1 << 0x80 << mixedBytes(10) << 0x02 << 15;
    QTest::newRow("1 byte, ifsmaller: stays plain") << Key << 0 << 1 << 0x11 << QByteArray("x") << 0x02 << 6;
    QTest::newRow("1 byte, always: compressed anyway") << Key << 1 << 2 << 0x22 << QByteArray("x") << 0x05 << -1;
    QTest::newRow("1000 equal bytes, ifsmaller: compressed")
        << Key << 0 << 1 << 0x33 << QByteArray(1000, 'z') << 0x03 << -1;
    QTest::newRow("1000 mixed bytes, ifsmaller: stays plain")
        << Key << 0 << 0 << 0x44 << mixedBytes(1000) << 0x00 << 1003;
    const QByteArray sameSize = compressesToTheSameSize();
    QVERIFY(!sameSize.isEmpty());
    QTest::newRow("ifsmaller, compressed form as long as the input: stays plain")
        << Key << 0 << 0 << 0x45 << sameSize << 0x00 << 3 + int(sameSize.size());
    QTest::newRow("1000 equal bytes, always, sha1") << Key << 1 << 2 << 0x55 << QByteArray(1000, 'z') << 0x05 << -1;
    QTest::newRow("key 0 is a key") << quint64(0) << 2 << 1 << 0x66 << mixedBytes(9) << 0x02 << 14;
    QTest::newRow("all key bits set") << ~quint64(0) << 0 << 2 << 0x77 << mixedBytes(17) << 0x04 << 40;
}

void tst_MorvikCrypt::exactLayout()
{
    QFETCH(quint64, key);
    QFETCH(int, compression);
    QFETCH(int, integrity);
    QFETCH(int, randomByte);
    QFETCH(QByteArray, plain);
    QFETCH(int, flags);
    QFETCH(int, size);

    setMorvikCryptRandomByteForTesting(randomByte);
    MorvikCrypt crypt = cipher(compression, integrity, key);
    const QByteArray form = crypt.encryptToByteArray(plain);

    QCOMPARE(form.toHex(), ReferenceCipher::expectedForm(key, compression, integrity, quint8(randomByte), plain).toHex());
    QCOMPARE(int(quint8(form.at(1))), flags);
    if (size >= 0)
        QCOMPARE(form.size(), size);
    const QByteArray body = ReferenceCipher::body(key, form);
    QCOMPARE(int(quint8(body.at(0))), randomByte);
    if (flags & ReferenceCipher::Compressed) {
        // The payload starts with the plain size, big-endian.
        const qsizetype payloadOffset = 1 + ((flags & 0x02) ? 2 : (flags & 0x04) ? 20 : 0);
        const quint32 declared = quint32(quint8(body.at(payloadOffset))) << 24
            | quint32(quint8(body.at(payloadOffset + 1))) << 16 | quint32(quint8(body.at(payloadOffset + 2))) << 8
            | quint32(quint8(body.at(payloadOffset + 3)));
        QCOMPARE(declared, quint32(plain.size()));
    }
    QCOMPARE(crypt.decryptToByteArray(form), plain);
}

void tst_MorvikCrypt::textFormIsBase64OfTheByteForm()
{
    setMorvikCryptRandomByteForTesting(0x9c);
    MorvikCrypt crypt(Key);
    const QString text = u"clïent"_s;
    const QByteArray expected = ReferenceCipher::expectedForm(Key, 0, 1, 0x9c, text.toUtf8());

    QCOMPARE(crypt.encryptToString(text), QString::fromLatin1(expected.toBase64()));
    QCOMPARE(crypt.encryptToString(text.toUtf8()), QString::fromLatin1(expected.toBase64()));
    QCOMPARE(crypt.encryptToByteArray(text), expected);

    // The byte-array deciphering takes raw bytes: Base64 text starts with a
    // letter, not with version 3.
    QCOMPARE(crypt.decryptToString(expected.toBase64()), QString());
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherBadVersion);
    QCOMPARE(crypt.decryptToString(expected), text);
    QCOMPARE(crypt.decryptToString(QString::fromLatin1(expected.toBase64())), text);
    QCOMPARE(crypt.decryptToByteArray(QString::fromLatin1(expected.toBase64())), text.toUtf8());
}

void tst_MorvikCrypt::randomByteVariesBetweenEncipherings()
{
    MorvikCrypt crypt(Key);
    const QByteArray plain("same input");
    QSet<QByteArray> forms;
    for (int i = 0; i < 16; ++i) {
        const QByteArray form = crypt.encryptToByteArray(plain);
        QCOMPARE(crypt.decryptToByteArray(form), plain);
        forms.insert(form);
    }
    // Sixteen equal random bytes happen with odds of 1 in 2^120.
    QVERIFY(forms.size() > 1);
}

void tst_MorvikCrypt::keylessObjectFailsUntilKeyed()
{
    MorvikCrypt crypt;
    const QByteArray form = MorvikCrypt(0).encryptToByteArray(QByteArray("data"));
    const QString textForm = QString::fromLatin1(form.toBase64());

    const auto expectNoKey = [&crypt] { return crypt.lastError() == MorvikCrypt::CipherNoKey; };
    QVERIFY(crypt.encryptToByteArray(QByteArray("data")).isEmpty() && expectNoKey());
    QVERIFY(crypt.encryptToByteArray(u"data"_s).isEmpty() && expectNoKey());
    QVERIFY(crypt.encryptToString(u"data"_s).isEmpty() && expectNoKey());
    QVERIFY(crypt.encryptToString(QByteArray("data")).isEmpty() && expectNoKey());
    QVERIFY(crypt.decryptToByteArray(form).isEmpty() && expectNoKey());
    QVERIFY(crypt.decryptToByteArray(textForm).isEmpty() && expectNoKey());
    QVERIFY(crypt.decryptToString(textForm).isEmpty() && expectNoKey());
    QVERIFY(crypt.decryptToString(form).isEmpty() && expectNoKey());

    // The default object's key value is 0, yet only setKey(0) makes it usable.
    crypt.setKey(0);
    QCOMPARE(crypt.decryptToString(textForm), u"data"_s);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
}

void tst_MorvikCrypt::decipherFailures_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("plain");

    const QByteArray payload("payload");
    const QByteArray valid = ReferenceCipher::form(Key, 0x04, 1, sha1(payload), payload);

    QTest::newRow("valid sha1 form") << valid << int(MorvikCrypt::CipherOk) << payload;
    QTest::newRow("version 2") << QByteArray(valid).replace(0, 1, "\x02") << int(MorvikCrypt::CipherBadVersion)
                               << QByteArray();
    QTest::newRow("empty input") << QByteArray() << int(MorvikCrypt::CipherBadVersion) << QByteArray();
    QTest::newRow("version and flags only") << QByteArray("\x03\x00", 2) << int(MorvikCrypt::CipherBadVersion)
                                            << QByteArray();
    QTest::newRow("random byte only, no flags") << ReferenceCipher::form(Key, 0x00, 9, {}, {})
                                                << int(MorvikCrypt::CipherOk) << QByteArray();
    QTest::newRow("crc16 flag, 1 byte behind the random byte")
        << ReferenceCipher::form(Key, 0x02, 9, {}, "x") << int(MorvikCrypt::CipherIntegrityFailed) << QByteArray();
    QTest::newRow("crc16 flag, empty payload with its crc")
        << ReferenceCipher::form(Key, 0x02, 9, crcBlock({}), {}) << int(MorvikCrypt::CipherOk) << QByteArray();
    QTest::newRow("crc16 mismatch") << ReferenceCipher::form(Key, 0x02, 9, crcBlock("payloaD"), payload)
                                    << int(MorvikCrypt::CipherIntegrityFailed) << QByteArray();
    QTest::newRow("sha1 flag, 19 bytes behind the random byte")
        << ReferenceCipher::form(Key, 0x04, 9, {}, QByteArray(19, 'a')) << int(MorvikCrypt::CipherIntegrityFailed)
        << QByteArray();
    QTest::newRow("sha1 mismatch") << ReferenceCipher::form(Key, 0x04, 9, sha1("payloaD"), payload)
                                   << int(MorvikCrypt::CipherIntegrityFailed) << QByteArray();
    QTest::newRow("sha1 form under another key")
        << ReferenceCipher::form(OtherKey, 0x04, 9, sha1(payload), payload)
        << int(MorvikCrypt::CipherIntegrityFailed) << QByteArray();

    // With both integrity flags only the CRC counts: the bytes behind it stay
    // part of the payload, even when they are a matching SHA-1 digest.
    const QByteArray sha1AndPayload = sha1(payload) + payload;
    QTest::newRow("flags 0x06, crc over digest and payload")
        << ReferenceCipher::form(Key, 0x06, 9, crcBlock(sha1AndPayload), sha1AndPayload)
        << int(MorvikCrypt::CipherOk) << sha1AndPayload;
    QTest::newRow("flags 0x06, crc wrong, sha1 right")
        << ReferenceCipher::form(Key, 0x06, 9, QByteArray("\x00\x00", 2), sha1AndPayload)
        << int(MorvikCrypt::CipherIntegrityFailed) << QByteArray();
    QTest::newRow("unknown flag bits are ignored")
        << ReferenceCipher::form(Key, 0xf2, 9, crcBlock(payload), payload) << int(MorvikCrypt::CipherOk) << payload;

    const QByteArray compressed = ReferenceCipher::compress(payload);
    QTest::newRow("compressed, crc16") << ReferenceCipher::form(Key, 0x03, 9, crcBlock(compressed), compressed)
                                       << int(MorvikCrypt::CipherOk) << payload;
    QTest::newRow("compressed, nothing declared")
        << ReferenceCipher::form(Key, 0x01, 9, {}, QByteArray(4, '\0')) << int(MorvikCrypt::CipherOk) << QByteArray();
}

void tst_MorvikCrypt::decipherFailures()
{
    QFETCH(QByteArray, form);
    QFETCH(int, error);
    QFETCH(QByteArray, plain);

    compareDeciphered(form, error, plain);
}

void tst_MorvikCrypt::compressedPayloads_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("frameworkWarns"); // the framework reads the stream and finds it broken

    const QByteArray payload("payload");
    const QByteArray compressed = ReferenceCipher::compress(payload);
    QTest::newRow("compressed flag, data not compressed")
        << ReferenceCipher::form(Key, 0x01, 9, {}, payload) << int(MorvikCrypt::CipherDecompressFailed)
        << QByteArray() << false;
    QTest::newRow("compressed flag, zlib stream cut short")
        << ReferenceCipher::form(Key, 0x01, 9, {}, compressed.left(compressed.size() - 3))
        << int(MorvikCrypt::CipherDecompressFailed) << QByteArray() << true;
    QTest::newRow("compressed flag, crc right, data not compressed")
        << ReferenceCipher::form(Key, 0x03, 9, crcBlock("abc"), "abc") << int(MorvikCrypt::CipherDecompressFailed)
        << QByteArray() << false;

    // The 4-byte size in front of the zlib stream is only a hint to the
    // framework, which sets that much memory aside before it reads the
    // stream. One stream byte yields at most 1032 plain bytes: a larger
    // claim, up to 4 GiB, is refused unread.
    const QByteArray stream = compressed.mid(4);
    const quint64 most = 1032 * quint64(stream.size());
    const auto declaring = [&stream](quint64 size) {
        QByteArray prefix(4, '\0');
        qToBigEndian(quint32(size), prefix.data());
        return prefix + stream;
    };
    QTest::newRow("declared size the most the stream can hold")
        << ReferenceCipher::form(Key, 0x01, 9, {}, declaring(most)) << int(MorvikCrypt::CipherOk) << payload
        << false;
    QTest::newRow("declared size one more than the stream can hold")
        << ReferenceCipher::form(Key, 0x01, 9, {}, declaring(most + 1)) << int(MorvikCrypt::CipherDecompressFailed)
        << QByteArray() << false;
    QTest::newRow("declared size 4 GiB")
        << ReferenceCipher::form(Key, 0x01, 9, {}, declaring(0xffffffff)) << int(MorvikCrypt::CipherDecompressFailed)
        << QByteArray() << false;
    const QByteArray mebibyte(1 << 20, 'm');
    QTest::newRow("a mebibyte of one byte, close to the largest ratio")
        << ReferenceCipher::form(Key, 0x01, 9, {}, ReferenceCipher::compress(mebibyte)) << int(MorvikCrypt::CipherOk)
        << mebibyte << false;
}

void tst_MorvikCrypt::compressedPayloads()
{
    QFETCH(QByteArray, form);
    QFETCH(int, error);
    QFETCH(QByteArray, plain);
    QFETCH(bool, frameworkWarns);

    // Once per call, for the byte and the text form.
    const QRegularExpression frameworkWarning(u"^qUncompress"_s);
    if (frameworkWarns) {
        for (int call = 0; call < 2; ++call)
            QTest::ignoreMessage(QtWarningMsg, frameworkWarning);
    } else {
        QTest::failOnWarning(frameworkWarning);
    }
    compareDeciphered(form, error, plain);
}

void tst_MorvikCrypt::truncatedFormsFail_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("integrity");

    for (int compression = 0; compression < 3; ++compression) {
        for (int integrity = 1; integrity < 3; ++integrity) {
            QTest::addRow("%s,%s", compressionName(compression), integrityName(integrity))
                << compression << integrity;
        }
    }
}

// Every cut of a protected form fails cleanly, whatever the cut hits.
void tst_MorvikCrypt::truncatedFormsFail()
{
    QFETCH(int, compression);
    QFETCH(int, integrity);

    MorvikCrypt crypt = cipher(compression, integrity);
    const QByteArray form = crypt.encryptToByteArray(QByteArray(300, 'q') + mixedBytes(40));
    for (qsizetype size = 0; size < form.size(); ++size) {
        QVERIFY(crypt.decryptToByteArray(form.left(size)).isEmpty());
        QCOMPARE(crypt.lastError(), size < 3 ? MorvikCrypt::CipherBadVersion : MorvikCrypt::CipherIntegrityFailed);
    }
}

// The version byte and everything behind the flags byte are checked; the
// flags byte itself is not covered by the digest.
void tst_MorvikCrypt::anyChangedByteFailsTheSha1Check()
{
    MorvikCrypt crypt = cipher(0, 2);
    const QByteArray form = crypt.encryptToByteArray(QByteArray("a payload under a digest"));
    for (qsizetype offset = 0; offset < form.size(); ++offset) {
        if (offset == 1)
            continue;
        for (const char change : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray damaged = form;
            damaged[offset] = char(damaged.at(offset) ^ change);
            QVERIFY(crypt.decryptToByteArray(damaged).isEmpty());
            QCOMPARE(crypt.lastError(),
                     offset == 0 ? MorvikCrypt::CipherBadVersion : MorvikCrypt::CipherIntegrityFailed);
        }
    }
}

void tst_MorvikCrypt::textFormSkipsCharactersOutsideTheAlphabet()
{
    MorvikCrypt crypt(Key);
    const QString text = crypt.encryptToString(u"spaced"_s);
    QString spread;
    for (const QChar c : text)
        spread.append(c).append(u"\n \t*"_s);
    QCOMPARE(crypt.decryptToString(spread), u"spaced"_s);
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
}

void tst_MorvikCrypt::decipheredBytesAreOverwritten_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("error");

    const QByteArray secret = "deciphered-7c1e95b2-secret";
    QTest::newRow("plain") << ReferenceCipher::form(Key, 0x00, 9, {}, secret) << int(MorvikCrypt::CipherOk);
    QTest::newRow("crc16") << ReferenceCipher::form(Key, 0x02, 9, crcBlock(secret), secret) << int(MorvikCrypt::CipherOk);
    QTest::newRow("crc16 mismatch") << ReferenceCipher::form(Key, 0x02, 9, crcBlock("other"), secret)
                                    << int(MorvikCrypt::CipherIntegrityFailed);
    QTest::newRow("sha1") << ReferenceCipher::form(Key, 0x04, 9, sha1(secret), secret) << int(MorvikCrypt::CipherOk);
    QTest::newRow("sha1 mismatch") << ReferenceCipher::form(Key, 0x04, 9, sha1("other"), secret)
                                    << int(MorvikCrypt::CipherIntegrityFailed);
    // Refused before it reaches the framework's decompression, which keeps
    // copies of its own.
    QTest::newRow("compressed, impossible size")
        << ReferenceCipher::form(Key, 0x01, 9, {}, "\xff\xff\xff\xff" + secret)
        << int(MorvikCrypt::CipherDecompressFailed);
}

void tst_MorvikCrypt::decipheredBytesAreOverwritten()
{
#ifdef PELRIX_FREE_IS_THE_SANITIZERS
    QSKIP("the sanitizer's free() cannot be watched");
#endif
    QFETCH(QByteArray, form);
    QFETCH(int, error);

    const QString text = QString::fromLatin1(form.toBase64());
    MorvikCrypt crypt(Key);
    FreedBlocks::holdingMarker = 0;
    FreedBlocks::marker = "7c1e95b2";
    const QString deciphered = crypt.decryptToString(text);
    FreedBlocks::marker = {};
    QCOMPARE(int(crypt.lastError()), error);
    QCOMPARE(deciphered.contains(u"7c1e95b2"_s), error == MorvikCrypt::CipherOk);
    QCOMPARE(FreedBlocks::holdingMarker, 0);
}

// Deciphered but still compressed, the payload shows no marker that a look
// into freed memory could find: the record of the wipes shows it went.
void tst_MorvikCrypt::compressedPayloadIsOverwritten()
{
    const QByteArray secret = "deciphered-7c1e95b2-secret";
    const QByteArray compressed = ReferenceCipher::compress(secret);
    MorvikCrypt crypt(Key);
    startRecordingWipesForTesting();
    const QByteArray plain = crypt.decryptToByteArray(ReferenceCipher::form(Key, 0x01, 9, {}, compressed));
    const WipedSecrets wiped = takeRecordedWipesForTesting();
    QCOMPARE(crypt.lastError(), MorvikCrypt::CipherOk);
    QCOMPARE(plain, secret);
    QVERIFY(wiped.bytes.contains(compressed));
}

QTEST_APPLESS_MAIN(tst_MorvikCrypt)

#include "tst_morvikcrypt.moc"
