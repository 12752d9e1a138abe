// SPDX-License-Identifier: MIT
#include "brokenoutput.h"
#include "builtprogram.h"
#include "pelrixsettings.h"
#include "referencecipher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 Key = 0x00ff00ff12345678ULL;

BuiltProgram::Result runTool(const QStringList &arguments, const QByteArray &input)
{
    return BuiltProgram::run(u"morvikcrypt"_s, arguments, input);
}

// Every byte value, twice, with line breaks and zero bytes among them.
QByteArray binaryInput()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i & 0xFF));
    return bytes;
}

} // namespace

class tst_MorvikCryptTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encrypt_data();
    void encrypt();
    void decrypt_data();
    void decrypt();
    void roundTripThroughBothCommands();
    void keyFile_data();
    void keyFile();
    void failures_data();
    void failures();
    void unreadableInput_data();
    void unreadableInput();
    void help();
    void version();
    void unwritableOutput_data();
    void unwritableOutput();

private:
    // A file in the temporary folder holding the given bytes; its path.
    QString keyFile(const char *name, const QByteArray &content);

    QTemporaryDir mKeyFolder;
};

void tst_MorvikCryptTool::initTestCase()
{
    QVERIFY(mKeyFolder.isValid());
}

QString tst_MorvikCryptTool::keyFile(const char *name, const QByteArray &content)
{
    const QString path = mKeyFolder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_MorvikCryptTool::encrypt_data()
{
    QTest::addColumn<QStringList>("modeArguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("flags");

    const QByteArray repeated(2000, 'r');
    QTest::newRow("defaults, compressible") << QStringList() << repeated << 0x03;
    QTest::newRow("defaults, short") << QStringList() << QByteArray("id") << 0x02;
    QTest::newRow("empty input") << QStringList() << QByteArray() << 0x02;
    QTest::newRow("always, sha1") << QStringList{u"--compression"_s, u"always"_s, u"--integrity"_s, u"sha1"_s}
                                  << QByteArray("id") << 0x05;
    QTest::newRow("never, none") << QStringList{u"--compression"_s, u"never"_s, u"--integrity"_s, u"none"_s}
                                 << repeated << 0x00;
    QTest::newRow("ifsmaller, crc16") << QStringList{u"--compression=ifsmaller"_s, u"--integrity=crc16"_s}
                                      << QByteArray("id") << 0x02;
    QTest::newRow("never, crc16, binary") << QStringList{u"--compression=never"_s, u"--integrity=crc16"_s}
                                          << binaryInput() << 0x02;
}

void tst_MorvikCryptTool::encrypt()
{
    QFETCH(QStringList, modeArguments);
    QFETCH(QByteArray, input);
    QFETCH(int, flags);

    const BuiltProgram::Result result =
        runTool(QStringList{u"encrypt"_s, u"--key"_s, u"0x00ff00ff12345678"_s} + modeArguments, input);
    QVERIFY(result.finished);
    QCOMPARE(result.standardError, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.standardOutput.endsWith('\n'));
    const QByteArray text = result.standardOutput.chopped(1);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QCOMPARE(decoded.decoded.toBase64(), text);
    QCOMPARE(int(quint8(decoded.decoded.at(1))), flags);
    const std::optional<QByteArray> plain = ReferenceCipher::decipher(Key, decoded.decoded);
    QVERIFY(plain.has_value());
    QCOMPARE(*plain, input);
}

void tst_MorvikCryptTool::decrypt_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    const QByteArray binary = binaryInput();
    const QByteArray binaryForm = ReferenceCipher::expectedForm(Key, 2, 2, 0x42, binary).toBase64();
    QTest::newRow("hex key, binary output") << u"0x00ff00ff12345678"_s << binaryForm << binary;
    QTest::newRow("decimal key") << QString::number(Key) << binaryForm << binary;
    QTest::newRow("upper-case hex key") << u"0X00FF00FF12345678"_s << binaryForm << binary;
    QTest::newRow("surrounding white space") << u"0xff00ff12345678"_s << (" \n\t" + binaryForm + "\r\n\n")
                                             << binary;
    QTest::newRow("compressed form")
        << u"0xff00ff12345678"_s << ReferenceCipher::expectedForm(Key, 1, 1, 7, "a line\n").toBase64()
        << QByteArray("a line\n");
    QTest::newRow("empty plain text") << u"0xff00ff12345678"_s
                                      << ReferenceCipher::expectedForm(Key, 2, 1, 7, {}).toBase64() << QByteArray();
    QTest::newRow("largest key") << u"18446744073709551615"_s
                                 << ReferenceCipher::expectedForm(~quint64(0), 2, 2, 7, "max").toBase64()
                                 << QByteArray("max");
}

void tst_MorvikCryptTool::decrypt()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);

    const BuiltProgram::Result result = runTool({u"decrypt"_s, u"--key"_s, key}, input);
    QVERIFY(result.finished);
    QCOMPARE(result.standardError, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.standardOutput, output);
}

void tst_MorvikCryptTool::roundTripThroughBothCommands()
{
    const QByteArray input = binaryInput() + "\n";
    const BuiltProgram::Result enciphered = runTool({u"encrypt"_s, u"--key=255"_s}, input);
    QCOMPARE(enciphered.exitCode, 0);
    const BuiltProgram::Result deciphered =
        runTool({u"decrypt"_s, u"--key"_s, u"0xff"_s}, enciphered.standardOutput);
    QCOMPARE(deciphered.standardError, QByteArray());
    QCOMPARE(deciphered.exitCode, 0);
    QCOMPARE(deciphered.standardOutput, input);
}

// The key on the first line of a file, in the forms --key takes.
void tst_MorvikCryptTool::keyFile_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("hex, line break") << QByteArray("0x00ff00ff12345678\n");
    QTest::newRow("decimal, no line break") << QByteArray::number(Key);
    QTest::newRow("white space around") << QByteArray(" \t0X00FF00FF12345678 \r\n");
    QTest::newRow("only the first line counts") << QByteArray("0xff00ff12345678\n0x1\nnot a key\n");
}

void tst_MorvikCryptTool::keyFile()
{
    QFETCH(QByteArray, content);

    const QString path = keyFile(QTest::currentDataTag(), content);
    const QByteArray form = ReferenceCipher::expectedForm(Key, 2, 2, 7, "from a key file").toBase64();
    const BuiltProgram::Result deciphered = runTool({u"decrypt"_s, u"--key-file"_s, path}, form);
    QCOMPARE(deciphered.standardError, QByteArray());
    QCOMPARE(deciphered.exitCode, 0);
    QCOMPARE(deciphered.standardOutput, QByteArray("from a key file"));

    const BuiltProgram::Result enciphered = runTool({u"encrypt"_s, u"--key-file="_s + path}, "plain");
    QCOMPARE(enciphered.exitCode, 0);
    const std::optional<QByteArray> plain =
        ReferenceCipher::decipher(Key, QByteArray::fromBase64(enciphered.standardOutput.trimmed()));
    QVERIFY(plain.has_value());
    QCOMPARE(*plain, QByteArray("plain"));
}

void tst_MorvikCryptTool::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    const QByteArray sha1Form = ReferenceCipher::expectedForm(Key, 0, 2, 1, "secret").toBase64();
    const QByteArray badKey = "invalid key: expected an unsigned 64-bit number, decimal or 0x-hexadecimal";

    QTest::newRow("no arguments") << QStringList() << QByteArray() << 1
                                  << QByteArray("missing command: encrypt or decrypt");
    QTest::newRow("unknown command") << QStringList{u"hash"_s, u"--key"_s, u"1"_s} << QByteArray() << 1
                                     << QByteArray("unknown command 'hash': expected encrypt or decrypt");
    QTest::newRow("two commands") << QStringList{u"encrypt"_s, u"decrypt"_s, u"--key"_s, u"1"_s} << QByteArray()
                                  << 1 << QByteArray("unexpected argument 'decrypt'");
    QTest::newRow("unknown option") << QStringList{u"encrypt"_s, u"--keys"_s, u"1"_s} << QByteArray() << 1
                                    << QByteArray("Unknown option 'keys'.");
    QTest::newRow("key without value") << QStringList{u"encrypt"_s, u"--key"_s} << QByteArray() << 1
                                       << QByteArray("Missing value after '--key'.");
    const QByteArray noKey = "no key given: use --key-file PATH or --key KEY";
    QTest::newRow("no key for encrypt") << QStringList{u"encrypt"_s} << QByteArray("x") << 1 << noKey;
    QTest::newRow("no key for decrypt") << QStringList{u"decrypt"_s} << sha1Form << 1 << noKey;
    for (const QString &key : {u"-1"_s, u""_s, u"0x"_s, u"12abc"_s, u" 12"_s, u"+12"_s, u"18446744073709551616"_s,
                               u"0x10000000000000000"_s, u"1e3"_s}) {
        QTest::addRow("key '%s'", qPrintable(key))
            << QStringList{u"encrypt"_s, u"--key"_s, key} << QByteArray("x") << 1 << badKey;
    }
    // Refused before any input is read, however much of it waits in the pipe.
    QTest::newRow("bad key, more input than a pipe holds")
        << QStringList{u"encrypt"_s, u"--key"_s, u"x"_s} << QByteArray(1 << 20, 'x') << 1 << badKey;

    // The messages name the file but never repeat what it holds.
    const QString validKeyFile = keyFile("valid", "0xff\n");
    QTest::newRow("key and key file")
        << QStringList{u"encrypt"_s, u"--key"_s, u"255"_s, u"--key-file"_s, validKeyFile} << QByteArray("x") << 1
        << QByteArray("--key and --key-file cannot be used together");
    const QString missing = mKeyFolder.filePath(u"missing"_s);
    QTest::newRow("missing key file") << QStringList{u"encrypt"_s, u"--key-file"_s, missing} << QByteArray("x") << 1
                                      << "key file '" + missing.toUtf8() + "' does not exist";
    QTest::newRow("key file is a folder")
        << QStringList{u"encrypt"_s, u"--key-file"_s, mKeyFolder.path()} << QByteArray("x") << 1
        << "cannot read key file '" + mKeyFolder.path().toUtf8() + "'";
    const QList<std::pair<const char *, QByteArray>> emptyFiles{
        {"empty", {}}, {"blank first line", " \t\n0xff\n"}};
    for (const auto &[name, content] : emptyFiles) {
        const QString path = keyFile(name, content);
        QTest::addRow("key file: %s", name) << QStringList{u"decrypt"_s, u"--key-file"_s, path} << sha1Form << 1
                                            << "key file '" + path.toUtf8() + "' is empty: its first line must hold the key";
    }
    const QList<std::pair<const char *, QByteArray>> badFiles{
        {"word", "secret-word\n"},
        {"key with a tail", "0xff secret\n"},
        {"negative", "-1\n"},
        {"too large", "18446744073709551616\n"},
        {"long line", "0x" + QByteArray(5000, '1')},
        {"zero byte", QByteArray("25\0" "5\n", 5)}};
    for (const auto &[name, content] : badFiles) {
        const QString path = keyFile(name, content);
        QTest::addRow("key file: %s", name)
            << QStringList{u"encrypt"_s, u"--key-file"_s, path} << QByteArray("x") << 1
            << "invalid key in key file '" + path.toUtf8()
                   + "': expected an unsigned 64-bit number, decimal or 0x-hexadecimal";
    }

    QTest::newRow("unknown compression")
        << QStringList{u"encrypt"_s, u"--key"_s, u"1"_s, u"--compression"_s, u"Always"_s} << QByteArray() << 1
        << QByteArray("invalid compression 'Always': expected ifsmaller, always or never");
    QTest::newRow("unknown integrity")
        << QStringList{u"encrypt"_s, u"--key"_s, u"1"_s, u"--integrity"_s, u"md5"_s} << QByteArray() << 1
        << QByteArray("invalid integrity 'md5': expected none, crc16 or sha1");
    QTest::newRow("modes with decrypt")
        << QStringList{u"decrypt"_s, u"--key"_s, u"1"_s, u"--integrity"_s, u"sha1"_s} << sha1Form << 1
        << QByteArray("--compression and --integrity apply to encrypt only");

    const QStringList decrypt{u"decrypt"_s, u"--key"_s, QString::number(Key)};
    QTest::newRow("wrong key") << QStringList{u"decrypt"_s, u"--key"_s, u"0x00ff00ff12345679"_s} << sha1Form << 2
                               << QByteArray("integrity check failed: wrong key or damaged input");
    QTest::newRow("damaged form")
        << decrypt << ReferenceCipher::form(Key, 0x02, 1, "\x00\x00", "payload").toBase64() << 2
        << QByteArray("integrity check failed: wrong key or damaged input");
    QTest::newRow("bad version") << decrypt << ReferenceCipher::form(Key, 0x00, 1, {}, "x").replace(0, 1, "\x04").toBase64()
                                 << 2 << QByteArray("bad version: the input is not an enciphered form");
    QTest::newRow("empty input") << decrypt << QByteArray() << 2
                                 << QByteArray("bad version: the input is not an enciphered form");
    QTest::newRow("raw form instead of its text")
        << decrypt << ReferenceCipher::form(Key, 0x00, 1, {}, "x") << 2 << QByteArray("the input is not Base64 text");
    QTest::newRow("line break inside the text")
        << decrypt << sha1Form.left(8) + "\n" + sha1Form.mid(8) << 2 << QByteArray("the input is not Base64 text");
    QTest::newRow("compressed flag on plain data")
        << decrypt << ReferenceCipher::form(Key, 0x01, 1, {}, "not zlib").toBase64() << 2
        << QByteArray("the compressed payload does not decompress: damaged input");
}

void tst_MorvikCryptTool::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    const BuiltProgram::Result result = runTool(arguments, input);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.standardOutput, QByteArray());
    QCOMPARE(result.standardError, "morvikcrypt: " + message + "\n");
}

void tst_MorvikCryptTool::unreadableInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("inputFile");
    QTest::addColumn<int>("error");

    for (const QString &command : {u"encrypt"_s, u"decrypt"_s}) {
        QTest::addRow("%s, a folder", qPrintable(command)) << command << u"/"_s << EISDIR;
        QTest::addRow("%s, closed", qPrintable(command)) << command << QString() << EBADF;
    }
}

// Input that cannot be read is a failure, not an empty input.
void tst_MorvikCryptTool::unreadableInput()
{
    QFETCH(QString, command);
    QFETCH(QString, inputFile);
    QFETCH(int, error);

    QProcess process;
    BuiltProgram::prepare(process, u"morvikcrypt"_s, {command, u"--key"_s, u"1"_s});
    if (inputFile.isEmpty())
        process.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    else
        process.setStandardInputFile(inputFile);
    process.start();
    const BuiltProgram::Result result = BuiltProgram::waitForResult(process);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.standardOutput, QByteArray());
    QCOMPARE(result.standardError, "morvikcrypt: cannot read standard input: " + QByteArray(std::strerror(error)) + '\n');
    QCOMPARE(result.exitCode, 1);
}

void tst_MorvikCryptTool::help()
{
    const BuiltProgram::Result result = runTool({u"--help"_s}, {});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.standardError, QByteArray());
    for (const char *text : {"encrypt|decrypt", "--key <KEY>", "--key-file <PATH>", "--compression <MODE>",
                             "--integrity <MODE>", "ifsmaller", "sha1", "Exit status"})
        QVERIFY2(result.standardOutput.contains(text), text);
}

void tst_MorvikCryptTool::version()
{
    for (const QString &option : {u"--version"_s, u"-v"_s}) {
        const BuiltProgram::Result result = runTool({option}, {});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardError, QByteArray());
        QCOMPARE(result.standardOutput, QByteArray("morvikcrypt " PELRIX_VERSION_TEXT "\n"));
    }
}

void tst_MorvikCryptTool::unwritableOutput_data()
{
    QTest::addColumn<BrokenOutput>("broken");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardError");

    const QStringList encrypt{u"encrypt"_s, u"--key"_s, u"1"_s};
    const QStringList decrypt{u"decrypt"_s, u"--key"_s, QString::number(Key)};
    const QByteArray emptyForm = ReferenceCipher::expectedForm(Key, 2, 1, 7, {}).toBase64();
    for (const auto &[broken, name] : BrokenOutputs) {
        const QByteArray failed = failedOutputMessage(broken, "morvikcrypt");
        QTest::addRow("help %s", name) << broken << QStringList{u"--help"_s} << QByteArray() << 1 << failed;
        QTest::addRow("version %s", name) << broken << QStringList{u"--version"_s} << QByteArray() << 1 << failed;
        QTest::addRow("encrypt %s", name) << broken << encrypt << QByteArray("secret") << 1 << failed;
        // Nothing written fails nowhere but on an output closed all along.
        const bool closed = broken == BrokenOutput::Closed;
        QTest::addRow("nothing written %s", name)
                << broken << decrypt << emptyForm << (closed ? 1 : 0) << (closed ? failed : QByteArray());
        // A run that has told why it fails adds no second reason.
        QTest::addRow("failure of its own %s", name)
                << broken << QStringList{u"decrypt"_s, u"--key"_s, u"x"_s} << QByteArray() << 1
                << QByteArray("morvikcrypt: invalid key: expected an unsigned 64-bit number, decimal or "
                              "0x-hexadecimal\n");
    }
}

// Whatever the program writes, the framework's help and version included, a
// failed write ends it with status 1 and its reason, as it does pelrixaccess
// (with its own status); a reader that has gone gets no reason, and no
// signal ends the program.
void tst_MorvikCryptTool::unwritableOutput()
{
    QFETCH(BrokenOutput, broken);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardError);

    QProcess process;
    BuiltProgram::prepare(process, u"morvikcrypt"_s, arguments);
    process.setChildProcessModifier([broken] { breakStandardOutput(broken); });
    process.start();
    process.write(input);
    process.closeWriteChannel();
    const BuiltProgram::Result result = BuiltProgram::waitForResult(process);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.standardError, standardError);
    QCOMPARE(result.exitCode, exitCode);
}

QTEST_GUILESS_MAIN(tst_MorvikCryptTool)

#include "tst_morvikcrypttool.moc"
