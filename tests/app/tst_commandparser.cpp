// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "commandparser.h"
#include "pelrixtool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

class tst_CommandParser : public QObject
{
    Q_OBJECT

private slots:
    void acceptedCommandLines_data();
    void acceptedCommandLines();
    void runs_data();
    void runs();

private:
    static QByteArray helpText();
};

// A fresh application object per row, built from the row's command line.
void tst_CommandParser::acceptedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<bool>("verbose");

    const QJsonObject list{{u"command"_s, u"list"_s}};
    const QJsonObject accept{{u"command"_s, u"accept"_s}, {u"ipAddress"_s, u"192.0.2.10"_s}};

    QTest::newRow("list") << QStringList{u"ip"_s, u"list"_s} << list << false;
    QTest::newRow("accept, -V after") << QStringList{u"ip"_s, u"accept"_s, u"192.0.2.10"_s, u"-V"_s}
                                      << accept << true;
    QTest::newRow("accept, --verbose first") << QStringList{u"--verbose"_s, u"ip"_s, u"accept"_s, u"192.0.2.10"_s}
                                             << accept << true;
    QTest::newRow("-V between") << QStringList{u"ip"_s, u"-V"_s, u"list"_s} << list << true;
    QTest::newRow("deny")
            << QStringList{u"ip"_s, u"deny"_s, u"192.0.2.10"_s}
            << QJsonObject{{u"command"_s, u"deny"_s}, {u"ipAddress"_s, u"192.0.2.10"_s}} << false;
    QTest::newRow("Accept is not accept: no address needed")
            << QStringList{u"ip"_s, u"Accept"_s} << QJsonObject{{u"command"_s, u"Accept"_s}} << false;
    QTest::newRow("list with address")
            << QStringList{u"ip"_s, u"list"_s, u"192.0.2.10"_s}
            << QJsonObject{{u"command"_s, u"list"_s}, {u"ipAddress"_s, u"192.0.2.10"_s}} << false;
    QTest::newRow("fourth word dropped")
            << QStringList{u"ip"_s, u"clear"_s, u"192.0.2.10"_s, u"extra"_s}
            << QJsonObject{{u"command"_s, u"clear"_s}, {u"ipAddress"_s, u"192.0.2.10"_s}} << false;
    QTest::newRow("unlisted word and address taken unchanged")
            << QStringList{u"ip"_s, u"frobnicate"_s, u" 10.0.0.300 "_s}
            << QJsonObject{{u"command"_s, u"frobnicate"_s}, {u"ipAddress"_s, u" 10.0.0.300 "_s}} << false;
}

void tst_CommandParser::acceptedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QJsonObject, params);
    QFETCH(bool, verbose);

    std::vector<QByteArray> storage{QByteArrayLiteral("pelrixaccess")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    QCoreApplication app(argc, argv.data());

    CommandParser parser;
    parser.parse(app);
    QCOMPARE(parser.request.method, u"remoteIp"_s);
    QCOMPARE(parser.request.params, params);
    QCOMPARE(parser.request.streamType, 20);
    QCOMPARE(parser.isVerbose, verbose);
}

// The rows of the options the framework adds (help, help with its own
// options, version), whose wording changes between Qt versions, as the
// framework itself lays them out beside an option as wide as the tool's.
static QByteArray frameworkOptionRows()
{
    QCommandLineParser reference;
    reference.addHelpOption();
    reference.addVersionOption();
    reference.addOption({{u"V"_s, u"verbose"_s}, u"x"_s});
    QByteArray rows;
    for (const QString &line : reference.helpText().split(u'\n')) {
        if (line.startsWith(u"  -h, "_s) || line.startsWith(u"  --help-all "_s) || line.startsWith(u"  -v, "_s))
            rows += line.toUtf8() + '\n';
    }
    return rows;
}

QByteArray tst_CommandParser::helpText()
{
    return "Usage: " + BuiltProgram::path(PelrixTool::Tool).toUtf8()
            + " [options] ip <command> [ip_address]\n"
              "PelrixAccess command line tool (by Morvik)\n"
              "\n"
              "Options:\n"
            + frameworkOptionRows()
            + "  -V, --verbose  Print debug information\n"
              "\n"
              "Arguments:\n"
              "  ip             Command for IP addresses whose connections are allowed by\n"
              "                 Pelrix\n"
              "  command        Available commands: accept/deny/list/clear\n"
              "  ip_address     IP address (mandatory for accept/deny action)\n";
}

// Whole runs of the built tool whose answer needs no service: refused
// command lines print the help text and end before any connection; help and
// version print and succeed; an unknown option is the framework's error.
void tst_CommandParser::runs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QByteArray>("standardError");

    const QByteArray help = helpText();
    const QByteArray version("PelrixAccess 4.8.51.37-beta\n");
    QTest::newRow("no argument") << QStringList{} << ExitStatus::BadCommandLine << help << QByteArray();
    QTest::newRow("ip alone") << QStringList{u"ip"_s} << ExitStatus::BadCommandLine << help << QByteArray();
    QTest::newRow("IP is not ip") << QStringList{u"IP"_s, u"list"_s} << ExitStatus::BadCommandLine << help
                                  << QByteArray();
    QTest::newRow("other first word") << QStringList{u"address"_s, u"list"_s} << ExitStatus::BadCommandLine
                                      << help << QByteArray();
    QTest::newRow("first word after ip") << QStringList{u"jp"_s, u"list"_s} << ExitStatus::BadCommandLine << help
                                         << QByteArray();
    QTest::newRow("ip as a prefix") << QStringList{u"ipv4"_s, u"list"_s} << ExitStatus::BadCommandLine << help
                                    << QByteArray();
    QTest::newRow("command without ip") << QStringList{u"list"_s, u"192.0.2.10"_s} << ExitStatus::BadCommandLine
                                        << help << QByteArray();
    QTest::newRow("accept without address") << QStringList{u"ip"_s, u"accept"_s} << ExitStatus::MissingAddress
                                            << help << QByteArray();
    QTest::newRow("deny without address, verbose")
            << QStringList{u"-V"_s, u"ip"_s, u"deny"_s} << ExitStatus::MissingAddress << help << QByteArray();

    QTest::newRow("-h") << QStringList{u"-h"_s} << ExitStatus::Success << help << QByteArray();
    QTest::newRow("--help with a command") << QStringList{u"ip"_s, u"list"_s, u"--help"_s} << ExitStatus::Success
                                           << help << QByteArray();
    QTest::newRow("-v") << QStringList{u"-v"_s} << ExitStatus::Success << version << QByteArray();
    QTest::newRow("--version") << QStringList{u"--version"_s} << ExitStatus::Success << version << QByteArray();

    // The framework words the error; the tool names itself before it.
    const QStringList unknown{u"--frobnicate"_s, u"ip"_s, u"list"_s};
    QCommandLineParser reference;
    QVERIFY(!reference.parse(QStringList{PelrixTool::Tool} + unknown));
    QTest::newRow("unknown option") << unknown << ExitStatus::BadCommandLine << QByteArray()
                                    << "PelrixAccess: " + reference.errorText().toUtf8() + '\n';
}

void tst_CommandParser::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QByteArray, standardError);

    const BuiltProgram::Result run = BuiltProgram::run(PelrixTool::Tool, arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.standardOutput, standardOutput);
    QCOMPARE(run.standardError, standardError);
}

QTEST_APPLESS_MAIN(tst_CommandParser)

#include "tst_commandparser.moc"
