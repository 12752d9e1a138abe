// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "helptext.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The bash completions of the programs, run in a real bash as the shell runs
// them: words typed so far in, offered words out.
class tst_Completion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void completesWords_data();
    void completesWords();
    void offersTheHelpOptions_data();
    void offersTheHelpOptions();

private:
    QTemporaryDir mFolder;
};

namespace {

// The words that completing the last of the given words offers, sorted. The
// first word names the program, and its completion file.
QStringList complete(const QStringList &words, const QString &workingDirectory = {})
{
    const QString script = uR"(
source "$1" || exit 1
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
[[ $(complete -p "$1") == *"-F _$1 $1" ]] || exit 2
"_$1"
printf '%s\n' "${COMPREPLY[@]}"
)"_s;
    QProcess bash;
    bash.setWorkingDirectory(workingDirectory);
    bash.start(u"bash"_s, QStringList{u"--norc"_s, u"--noprofile"_s, u"-c"_s, script, u"bash"_s,
                                      QStringLiteral(PELRIX_COMPLETION_DIR "/") + words.value(0)
                                          + u".bash-completion"_s}
                              + words);
    if (!bash.waitForFinished() || bash.exitCode() != 0) {
        qWarning() << "bash failed:" << bash.exitCode() << bash.readAllStandardError();
        return {u"<bash failed>"_s};
    }
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

} // namespace

void tst_Completion::initTestCase()
{
    QVERIFY(mFolder.isValid());
    QVERIFY(QDir(mFolder.path()).mkdir(u"keys"_s));
    QFile keyFile(mFolder.filePath(u"keys/id.key"_s));
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
}

void tst_Completion::completesWords_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("offered");

    const QStringList commands{u"accept"_s, u"clear"_s, u"deny"_s, u"list"_s};
    QTest::newRow("first word") << QStringList{u"pelrixaccess"_s, QString()} << QStringList{u"ip"_s};
    QTest::newRow("first word begun") << QStringList{u"pelrixaccess"_s, u"i"_s} << QStringList{u"ip"_s};
    QTest::newRow("commands") << QStringList{u"pelrixaccess"_s, u"ip"_s, QString()} << commands;
    QTest::newRow("command begun")
            << QStringList{u"pelrixaccess"_s, u"ip"_s, u"d"_s} << QStringList{u"deny"_s};
    QTest::newRow("options skipped")
            << QStringList{u"pelrixaccess"_s, u"-V"_s, u"ip"_s, u"--verbose"_s, QString()} << commands;
    QTest::newRow("long options begun")
            << QStringList{u"pelrixaccess"_s, u"ip"_s, u"list"_s, u"--ver"_s}
            << QStringList{u"--verbose"_s, u"--version"_s};
    QTest::newRow("no address offered")
            << QStringList{u"pelrixaccess"_s, u"ip"_s, u"accept"_s, QString()} << QStringList();
    QTest::newRow("nothing after the address")
            << QStringList{u"pelrixaccess"_s, u"ip"_s, u"deny"_s, u"192.0.2.10"_s, QString()}
            << QStringList();
    QTest::newRow("no command after another word")
            << QStringList{u"pelrixaccess"_s, u"IP"_s, QString()} << QStringList();
    QTest::newRow("nothing after help")
            << QStringList{u"pelrixaccess"_s, u"--help"_s, QString()} << QStringList();
    QTest::newRow("nothing after version")
            << QStringList{u"pelrixaccess"_s, u"-v"_s, QString()} << QStringList();

    const QString tool = u"morvikcrypt"_s;
    const QStringList toolCommands{u"decrypt"_s, u"encrypt"_s};
    QTest::newRow("tool: command") << QStringList{tool, QString()} << toolCommands;
    QTest::newRow("tool: command begun") << QStringList{tool, u"en"_s} << QStringList{u"encrypt"_s};
    QTest::newRow("tool: option values skipped")
            << QStringList{tool, u"--key-file"_s, u"encrypt"_s, u"--compression"_s, u"never"_s, QString()}
            << toolCommands;
    QTest::newRow("tool: nothing after the command")
            << QStringList{tool, u"decrypt"_s, QString()} << QStringList();
    QTest::newRow("tool: no key offered") << QStringList{tool, u"encrypt"_s, u"--key"_s, QString()}
                                          << QStringList();
    QTest::newRow("tool: key files") << QStringList{tool, u"encrypt"_s, u"--key-file"_s, u"keys/i"_s}
                                     << QStringList{u"keys/id.key"_s};
    QTest::newRow("tool: compression modes") << QStringList{tool, u"--compression"_s, QString()}
                                             << QStringList{u"always"_s, u"ifsmaller"_s, u"never"_s};
    QTest::newRow("tool: integrity modes") << QStringList{tool, u"encrypt"_s, u"--integrity"_s, u"s"_s}
                                           << QStringList{u"sha1"_s};
    QTest::newRow("tool: long options begun") << QStringList{tool, u"--key"_s}
                                              << QStringList{u"--key"_s, u"--key-file"_s};
    QTest::newRow("tool: nothing after version") << QStringList{tool, u"--version"_s, QString()}
                                                 << QStringList();
}

void tst_Completion::completesWords()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);

    QCOMPARE(complete(words, mFolder.path()), offered);
}

void tst_Completion::offersTheHelpOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("pelrixaccess") << u"pelrixaccess"_s;
    QTest::newRow("morvikcrypt") << u"morvikcrypt"_s;
}

void tst_Completion::offersTheHelpOptions()
{
    QFETCH(QString, program);

    const BuiltProgram::Result run = BuiltProgram::run(program, {u"--help"_s});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QStringList options = HelpText::parse(QString::fromUtf8(run.standardOutput)).options;
    QVERIFY2(!options.isEmpty(), run.standardOutput.constData());
    options.sort();

    QCOMPARE(complete({program, u"-"_s}), options);
}

QTEST_GUILESS_MAIN(tst_Completion)
#include "tst_completion.moc"
