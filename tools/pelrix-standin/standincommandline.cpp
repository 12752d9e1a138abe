// SPDX-License-Identifier: MIT
#include "standincommandline.h"

#include "clientsecretinfo.h"
#include "standinoptions.h"
#include "standinservice.h"
#include "standinsettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

// Reads a whole number in [minimum, maximum] for an option that is set.
QString readNumber(const QCommandLineParser &parser, const QCommandLineOption &option,
                   qint64 minimum, qint64 maximum, qint64 &value)
{
    const QString name = u"--"_s + option.names().constLast();
    bool ok = false;
    const qint64 number = parser.value(option).toLongLong(&ok);
    if (!ok || number < minimum || number > maximum)
        return u"%1 takes a whole number from %2 to %3"_s.arg(name).arg(minimum).arg(maximum);
    value = number;
    return QString();
}

} // namespace

namespace StandinCommandLine {

QString parse(const QCoreApplication &app, StandinOptions &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Stand-in for the Pelrix service. Answers \"remoteIp\" requests (accept, deny, list, clear)"
        " over a secure WebSocket on localhost:6868 at the endpoint path of this build, and keeps its"
        " allow-list in memory. It takes the endpoint path and the client credentials built into this"
        " build's tool, or those of a build settings file. Prints one line when it is listening. On SIGTERM or SIGINT it prints"
        " the allow-list, one address per line, and exits with status 0.\n\n"
        "The misbehaviour options serve tests and demonstrations."_s);
    parser.addHelpOption();
    parser.addVersionOption();

    const QCommandLineOption cert(u"cert"_s, u"Server certificate (PEM), followed by its chain. Required."_s, u"file"_s);
    const QCommandLineOption key(u"key"_s, u"Private key of the certificate (PEM). Required."_s, u"file"_s);
    const QCommandLineOption settings(u"settings"_s,
        u"Take the access code and the client credentials from the build settings <file> (a CMake initial-cache"
        " file, as a provisioned build is given), so as to answer a tool built with it."_s, u"file"_s);
    const QCommandLineOption preload(u"preload"_s,
        u"Start with <n> addresses from 198.18.0.0/15, then from 2001:2::/48, in the allow-list."_s, u"n"_s);
    const QCommandLineOption anyCredentials(u"any-credentials"_s,
        u"Carry out requests whatever client credentials they carry, for clients that do not hold the"
        " tool's (benchmarks)."_s);
    const QCommandLineOption frameSize(u"frame-size"_s,
        u"Send every message in equal frames of at most <bytes> bytes, cut between characters (a message that cannot be cut so goes whole)."_s, u"bytes"_s);
    const QCommandLineOption warningFirst(u"warning-first"_s, u"Send a warning before every answer."_s);
    const QCommandLineOption dataFirst(u"data-first"_s, u"Send a data-stream message before every answer."_s);
    const QCommandLineOption garbageFirst(u"garbage-first"_s, u"Send a text that is not JSON before every answer."_s);
    const QCommandLineOption answerTwice(u"answer-twice"_s, u"Send every answer twice."_s);
    const QCommandLineOption typeCode(u"type-code"_s,
        u"Answer with an id whose last two digits are <code> (0-99) instead of the request's own."_s, u"code"_s);
    const QCommandLineOption closeBeforeAnswer(u"close-before-answer"_s,
        u"Close the connection on every request, without carrying it out."_s);
    const QCommandLineOption cutOffAnswer(u"cut-off-answer"_s,
        u"Carry out every request, send the first half of its answer, then close the connection."_s);
    const QCommandLineOption neverAnswer(u"never-answer"_s,
        u"Read every request and neither carry it out nor answer it."_s);
    const QCommandLineOption hugeAnswer(u"huge-answer"_s,
        u"Add a member \"padding\" of <chars> characters to every answer."_s, u"chars"_s);
    const QCommandLineOption stallHandshake(u"stall-handshake"_s,
        u"Accept TCP connections on the port but never complete the TLS handshake."_s);
    parser.addOptions({ cert, key, settings, preload, anyCredentials, frameSize, warningFirst, dataFirst, garbageFirst, answerTwice,
                        typeCode, closeBeforeAnswer, cutOffAnswer, neverAnswer, hugeAnswer, stallHandshake });

    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return u"unexpected argument %1"_s.arg(parser.positionalArguments().constFirst());
    if (!parser.isSet(cert) || !parser.isSet(key))
        return u"--cert and --key are required"_s;
    options.certificateFile = parser.value(cert);
    options.keyFile = parser.value(key);

    qint64 number = 0;
    QString error;
    if (parser.isSet(settings)) {
        error = StandinSettings::read(parser.value(settings), options);
    } else {
        options.clientId = ClientSecretInfo::clientID();
        options.clientSecret = ClientSecretInfo::secretID();
    }
    if (error.isEmpty() && parser.isSet(preload)) {
        error = readNumber(parser, preload, 0, StandinService::MaxPreload, number);
        options.preload = int(number);
    }
    if (error.isEmpty() && parser.isSet(frameSize)) {
        error = readNumber(parser, frameSize, 1, qint64(QWebSocket::maxOutgoingFrameSize()), number);
        options.frameSize = number;
    }
    if (error.isEmpty() && parser.isSet(typeCode)) {
        error = readNumber(parser, typeCode, 0, 99, number);
        options.typeCode = int(number);
    }
    if (error.isEmpty() && parser.isSet(hugeAnswer)) {
        error = readNumber(parser, hugeAnswer, 1, 256 * 1024 * 1024, number);
        options.hugeAnswer = number;
    }

    options.anyCredentials = parser.isSet(anyCredentials);
    options.warningFirst = parser.isSet(warningFirst);
    options.dataFirst = parser.isSet(dataFirst);
    options.garbageFirst = parser.isSet(garbageFirst);
    options.answerTwice = parser.isSet(answerTwice);
    options.closeBeforeAnswer = parser.isSet(closeBeforeAnswer);
    options.cutOffAnswer = parser.isSet(cutOffAnswer);
    options.neverAnswer = parser.isSet(neverAnswer);
    options.stallHandshake = parser.isSet(stallHandshake);
    return error;
}

} // namespace StandinCommandLine
