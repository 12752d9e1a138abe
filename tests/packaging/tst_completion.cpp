#include "builtprogram.h"
#include "helptext.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

// The bash completion of pelrixaccess, run in a real bash as the shell runs
// it: words typed so far in, offered words out.
class tst_Completion : public QObject
{
    Q_OBJECT

private slots:
    void completesWords_data();
    void completesWords();
    void offersTheHelpOptions();
};

namespace {

// The words that completing the last of the given words offers, sorted.
QStringList complete(const QStringList &words)
{
    const QString script = uR"(
source "$1" || exit 1
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
[[ $(complete -p pelrixaccess) == *"-F _pelrixaccess"* ]] || exit 2
_pelrixaccess
printf '%s\n' "${COMPREPLY[@]}"
)"_s;
    QProcess bash;
    bash.start(u"bash"_s, QStringList{u"--norc"_s, u"--noprofile"_s, u"-c"_s, script, u"bash"_s,
                                      QStringLiteral(PELRIX_COMPLETION_FILE)}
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
}

void tst_Completion::completesWords()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);

    QCOMPARE(complete(words), offered);
}

void tst_Completion::offersTheHelpOptions()
{
    const BuiltProgram::Result run = BuiltProgram::run(u"pelrixaccess"_s, {u"--help"_s});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QStringList options = HelpText::parse(QString::fromUtf8(run.standardOutput)).options;
    QVERIFY2(!options.isEmpty(), run.standardOutput.constData());
    options.sort();

    QCOMPARE(complete({u"pelrixaccess"_s, u"-"_s}), options);
}

QTEST_GUILESS_MAIN(tst_Completion)
#include "tst_completion.moc"
