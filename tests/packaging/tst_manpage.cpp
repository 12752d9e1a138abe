// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "helptext.h"
#include "manpage.h"
#include "pelrixsettings.h"

#include <QHash>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each manual page must say what its program's --help says: the same options
// and arguments, and for pelrixaccess the same usage line and commands.
class tst_ManPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titleNamesTheProjectVersion_data();
    void titleNamesTheProjectVersion();
    void optionsAreTheHelpOptions_data();
    void optionsAreTheHelpOptions();
    void argumentsAreTheHelpArguments_data();
    void argumentsAreTheHelpArguments();
    void synopsisIsTheUsageLine();
    void commandsAreTheAdvertisedCommands();

private:
    QHash<QString, HelpText> mHelp;
    QHash<QString, ManPage> mPages;
};

namespace {

const QStringList programs{u"pelrixaccess"_s, u"morvikcrypt"_s};

void addProgramRows()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : programs)
        QTest::newRow(qPrintable(program)) << program;
}

} // namespace

void tst_ManPage::initTestCase()
{
    for (const QString &program : programs) {
        const BuiltProgram::Result run = BuiltProgram::run(program, {u"--help"_s});
        QVERIFY2(run.finished, qPrintable(program));
        QCOMPARE(run.exitCode, 0);
        const HelpText help = HelpText::parse(QString::fromUtf8(run.standardOutput));
        QVERIFY2(!help.usage.isEmpty() && !help.options.isEmpty() && !help.arguments.isEmpty(),
                 run.standardOutput.constData());
        mHelp.insert(program, help);

        const ManPage page = ManPage::read(QStringLiteral(PELRIX_MAN_DIR "/") + program + u".1"_s);
        QVERIFY2(!page.titleFields().isEmpty(), qPrintable(program));
        mPages.insert(program, page);
    }
}

void tst_ManPage::titleNamesTheProjectVersion_data()
{
    addProgramRows();
}

void tst_ManPage::titleNamesTheProjectVersion()
{
    QFETCH(QString, program);

    const QStringList fields = mPages.value(program).titleFields();
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(0), program.toUpper());
    QCOMPARE(fields.at(1), u"1"_s);
    QCOMPARE(fields.at(3), QStringLiteral("pelrixaccess " PELRIX_VERSION_TEXT));
}

void tst_ManPage::optionsAreTheHelpOptions_data()
{
    addProgramRows();
}

void tst_ManPage::optionsAreTheHelpOptions()
{
    QFETCH(QString, program);

    // A tag reads "-h, --help" or "--key KEY".
    QStringList documented;
    for (const ManPage::Entry &entry : mPages.value(program).entries(u"OPTIONS"_s)) {
        for (const QString &name : entry.tag.split(u", "_s))
            documented << name.section(u' ', 0, 0);
    }
    QCOMPARE(documented, mHelp.value(program).options);
}

void tst_ManPage::argumentsAreTheHelpArguments_data()
{
    addProgramRows();
}

void tst_ManPage::argumentsAreTheHelpArguments()
{
    QFETCH(QString, program);

    const QList<ManPage::Entry> entries = mPages.value(program).entries(u"ARGUMENTS"_s);
    const QList<HelpText::Argument> arguments = mHelp.value(program).arguments;
    QCOMPARE(entries.size(), arguments.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).tag, arguments.at(i).name);
        QVERIFY2(entries.at(i).text.startsWith(arguments.at(i).description),
                 qPrintable(entries.at(i).text));
    }
}

void tst_ManPage::synopsisIsTheUsageLine()
{
    QCOMPARE(mPages.value(u"pelrixaccess"_s).sectionText(u"SYNOPSIS"_s),
             u"pelrixaccess "_s + mHelp.value(u"pelrixaccess"_s).usage);
}

void tst_ManPage::commandsAreTheAdvertisedCommands()
{
    // The help lists them as "Available commands: accept/deny/list/clear".
    const QList<HelpText::Argument> arguments = mHelp.value(u"pelrixaccess"_s).arguments;
    const auto command = std::find_if(arguments.cbegin(), arguments.cend(),
                                      [](const HelpText::Argument &argument) {
                                          return argument.name == u"command"_s;
                                      });
    QVERIFY(command != arguments.cend());
    const QStringList advertised = command->description.section(u": "_s, 1).split(u'/');

    // The page describes each as "ip <word> [address]".
    QStringList documented;
    for (const ManPage::Entry &entry : mPages.value(u"pelrixaccess"_s).entries(u"COMMANDS"_s))
        documented << entry.tag.section(u' ', 1, 1);
    QCOMPARE(documented, advertised);
}

QTEST_GUILESS_MAIN(tst_ManPage)
#include "tst_manpage.moc"
