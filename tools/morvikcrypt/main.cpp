// SPDX-License-Identifier: MIT
#include "morvikcrypt.h"
#include "pelrixsettings.h"
#include "standardstreams.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int GeneralFailure = 1;
constexpr int CipherFailure = 2;

struct Options
{
    bool encrypt = true;
    unsigned long long key = 0;
    MorvikCrypt::CompressionMode compression = MorvikCrypt::CompressIfSmaller;
    MorvikCrypt::IntegrityMode integrity = MorvikCrypt::IntegrityCrc16;
};

// An unsigned 64-bit number, decimal or 0x-hexadecimal, nothing around it.
std::optional<unsigned long long> parseKey(const QString &text)
{
    static const QRegularExpression form(u"^(0[xX][0-9a-fA-F]+|[0-9]+)$"_s);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const bool isHex = text.size() > 1 && (text.at(1) == u'x' || text.at(1) == u'X');
    bool ok = false;
    const unsigned long long key = isHex ? text.mid(2).toULongLong(&ok, 16) : text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return key;
}

std::optional<MorvikCrypt::CompressionMode> parseCompression(const QString &text)
{
    if (text == u"ifsmaller")
        return MorvikCrypt::CompressIfSmaller;
    if (text == u"always")
        return MorvikCrypt::CompressAlways;
    if (text == u"never")
        return MorvikCrypt::CompressNever;
    return std::nullopt;
}

std::optional<MorvikCrypt::IntegrityMode> parseIntegrity(const QString &text)
{
    if (text == u"none")
        return MorvikCrypt::IntegrityNone;
    if (text == u"crc16")
        return MorvikCrypt::IntegrityCrc16;
    if (text == u"sha1")
        return MorvikCrypt::IntegritySha1;
    return std::nullopt;
}

// Longer than any key with white space around it; a longer first line is no key.
constexpr qint64 MaxKeyLineLength = 1024;

// The key on the first line of a file, white space around it ignored, or sets
// reason. The file holds a secret: no message repeats any of its content.
std::optional<unsigned long long> readKeyFile(const QString &path, QString *reason)
{
    QFile file(path);
    if (!file.exists()) {
        *reason = u"key file '%1' does not exist"_s.arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = u"cannot read key file '%1'"_s.arg(path);
        return std::nullopt;
    }
    const QByteArray line = file.readLine(MaxKeyLineLength + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = u"cannot read key file '%1'"_s.arg(path);
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(line.trimmed());
    if (text.isEmpty()) {
        *reason = u"key file '%1' is empty: its first line must hold the key"_s.arg(path);
        return std::nullopt;
    }
    const std::optional<unsigned long long> key = line.size() > MaxKeyLineLength ? std::nullopt : parseKey(text);
    if (!key)
        *reason = u"invalid key in key file '%1': expected an unsigned 64-bit number, decimal or 0x-hexadecimal"_s.arg(path);
    return key;
}

struct KeyOptions
{
    QCommandLineOption key;
    QCommandLineOption keyFile;
};

// The key from --key or --key-file, exactly one of them, or sets reason.
std::optional<unsigned long long> readKey(const QCommandLineParser &parser, const KeyOptions &keyOptions,
                                          QString *reason)
{
    const bool hasKey = parser.isSet(keyOptions.key);
    const bool hasKeyFile = parser.isSet(keyOptions.keyFile);
    if (hasKey && hasKeyFile) {
        *reason = u"--key and --key-file cannot be used together"_s;
        return std::nullopt;
    }
    if (hasKeyFile)
        return readKeyFile(parser.value(keyOptions.keyFile), reason);
    if (!hasKey) {
        *reason = u"no key given: use --key-file PATH or --key KEY"_s;
        return std::nullopt;
    }
    // The key is a secret: it is never repeated in a message.
    const std::optional<unsigned long long> key = parseKey(parser.value(keyOptions.key));
    if (!key)
        *reason = u"invalid key: expected an unsigned 64-bit number, decimal or 0x-hexadecimal"_s;
    return key;
}

// Reads the parsed command line into options, or sets reason.
std::optional<Options> readOptions(const QCommandLineParser &parser, const KeyOptions &keyOptions,
                                   const QCommandLineOption &compressionOption,
                                   const QCommandLineOption &integrityOption, QString *reason)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        *reason = u"missing command: encrypt or decrypt"_s;
        return std::nullopt;
    }
    if (positional.size() > 1) {
        *reason = u"unexpected argument '%1'"_s.arg(positional.at(1));
        return std::nullopt;
    }

    Options options;
    if (positional.first() == u"decrypt") {
        options.encrypt = false;
    } else if (positional.first() != u"encrypt") {
        *reason = u"unknown command '%1': expected encrypt or decrypt"_s.arg(positional.first());
        return std::nullopt;
    }

    const std::optional<unsigned long long> key = readKey(parser, keyOptions, reason);
    if (!key)
        return std::nullopt;
    options.key = *key;

    if (!options.encrypt && (parser.isSet(compressionOption) || parser.isSet(integrityOption))) {
        *reason = u"--compression and --integrity apply to encrypt only"_s;
        return std::nullopt;
    }
    if (parser.isSet(compressionOption)) {
        const std::optional<MorvikCrypt::CompressionMode> mode = parseCompression(parser.value(compressionOption));
        if (!mode) {
            *reason = u"invalid compression '%1': expected ifsmaller, always or never"_s.arg(parser.value(compressionOption));
            return std::nullopt;
        }
        options.compression = *mode;
    }
    if (parser.isSet(integrityOption)) {
        const std::optional<MorvikCrypt::IntegrityMode> mode = parseIntegrity(parser.value(integrityOption));
        if (!mode) {
            *reason = u"invalid integrity '%1': expected none, crc16 or sha1"_s.arg(parser.value(integrityOption));
            return std::nullopt;
        }
        options.integrity = *mode;
    }
    return options;
}

QString describe(MorvikCrypt::CipherError error)
{
    switch (error) {
    case MorvikCrypt::CipherOk:
        return {};
    case MorvikCrypt::CipherNoKey:
        return u"no key set"_s;
    case MorvikCrypt::CipherBadVersion:
        return u"bad version: the input is not an enciphered form"_s;
    case MorvikCrypt::CipherIntegrityFailed:
        return u"integrity check failed: wrong key or damaged input"_s;
    case MorvikCrypt::CipherDecompressFailed:
        return u"the compressed payload does not decompress: damaged input"_s;
    }
    return u"unknown cipher error"_s;
}

// Enciphers or deciphers the input into output, or sets reason.
bool transform(const Options &options, const QByteArray &input, QByteArray *output, QString *reason)
{
    MorvikCrypt crypt(options.key);
    if (options.encrypt) {
        crypt.setCompressionMode(options.compression);
        crypt.setIntegrityMode(options.integrity);
        *output = crypt.encryptToByteArray(input).toBase64() + '\n';
    } else {
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(input.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *reason = u"the input is not Base64 text"_s;
            return false;
        }
        *output = crypt.decryptToByteArray(decoded.decoded);
    }
    *reason = describe(crypt.lastError());
    return reason->isEmpty();
}

// Reads all of standard input into data; returns 0, or the errno of the read
// that failed.
int readStandardInput(QByteArray *data)
{
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got > 0)
            data->append(chunk, got);
        else if (got == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
}

int fail(const QString &reason, int exitStatus)
{
    StandardStreams::reportFailure(reason);
    return exitStatus;
}

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that has gone ends the run with status 1 and no message.
    StandardStreams::prepare("morvikcrypt", GeneralFailure);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"morvikcrypt"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));
    // Failures are reported below, one line each; framework warnings (such as
    // those about damaged compressed data) would only add noise.
    qInstallMessageHandler(discardMessage);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Enciphers and deciphers data in the payload cipher's form, for example to make the\n"
        "enciphered client credentials of a pelrixaccess build.\n"
        "\n"
        "encrypt  reads plain bytes on standard input and prints the Base64 text form\n"
        "         and a line break.\n"
        "decrypt  reads a Base64 text form on standard input (surrounding white space\n"
        "         ignored) and writes the plain bytes to standard output.\n"
        "\n"
        "Exit status: 0 on success, 1 for a bad command line or a failed read or write,\n"
        "2 when the input cannot be deciphered (bad version, failed integrity check,\n"
        "damaged data)."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const KeyOptions keyOptions{
        QCommandLineOption(u"key"_s,
                           u"Key: unsigned 64-bit number, decimal or 0x-hexadecimal. Other users can see it in "
                           "the process list: prefer --key-file."_s,
                           u"KEY"_s),
        QCommandLineOption(u"key-file"_s,
                           u"Read the key from the first line of the file, white space around it ignored."_s,
                           u"PATH"_s)};
    const QCommandLineOption compressionOption(
        u"compression"_s, u"encrypt only: ifsmaller (default), always or never."_s, u"MODE"_s);
    const QCommandLineOption integrityOption(
        u"integrity"_s, u"encrypt only: none, crc16 (default) or sha1."_s, u"MODE"_s);
    parser.addOption(keyOptions.key);
    parser.addOption(keyOptions.keyFile);
    parser.addOption(compressionOption);
    parser.addOption(integrityOption);
    parser.addPositionalArgument(u"command"_s, u"encrypt or decrypt"_s, u"encrypt|decrypt"_s);

    // Help (--help, --help-all), version and unknown options end the process
    // here, the latter with one line on standard error and status 1.
    parser.process(app);

    QString reason;
    const std::optional<Options> options =
        readOptions(parser, keyOptions, compressionOption, integrityOption, &reason);
    if (!options)
        return fail(reason, GeneralFailure);

    QByteArray input;
    if (const int error = readStandardInput(&input))
        return fail(u"cannot read standard input: "_s + QString::fromLocal8Bit(std::strerror(error)), GeneralFailure);
    QByteArray output;
    if (!transform(*options, input, &output, &reason))
        return fail(reason, CipherFailure);

    StandardStreams::writeOutput(output);
    return 0;
}
