// SPDX-License-Identifier: MIT
#include "commandparser.h"

#include "exitstatus.h"
#include "streamtype.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

using namespace Qt::StringLiterals;

void CommandParser::parse(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"PelrixAccess command line tool (by Morvik)"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption verboseOption(QStringList{u"V"_s, u"verbose"_s},
                                           u"Print debug information"_s, QString(), QString());
    parser.addOption(verboseOption);
    parser.addPositionalArgument(u"ip"_s,
                                 u"Command for IP addresses whose connections are allowed by Pelrix"_s,
                                 QString());
    parser.addPositionalArgument(u"command"_s, u"Available commands: accept/deny/list/clear"_s,
                                 u"<command>"_s);
    parser.addPositionalArgument(u"ip_address"_s,
                                 u"IP address (mandatory for accept/deny action)"_s,
                                 u"[ip_address]"_s);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() < 2 || args.at(0) != u"ip"_s)
        parser.showHelp(ExitStatus::BadCommandLine);
    const QString &command = args.at(1);
    if ((command == u"accept"_s || command == u"deny"_s) && args.size() < 3)
        parser.showHelp(ExitStatus::MissingAddress);

    request.method = u"remoteIp"_s;
    request.params.insert(u"command"_s, command);
    if (args.size() >= 3)
        request.params.insert(u"ipAddress"_s, args.at(2));
    request.streamType = StreamRemoteIp;
    isVerbose = parser.isSet(verboseOption);
}
