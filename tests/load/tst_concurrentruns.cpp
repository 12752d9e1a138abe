// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "standinprocess.h"

#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs started at once: all of them natively; under emulation every run costs
// seconds of processor time, so a smaller crowd keeps within the wait bound.
int runCount()
{
    return BuiltProgram::isEmulated() ? 16 : 200;
}

// The n-th address the stand-in holds from the start (--preload).
QString preloaded(int n)
{
    return QHostAddress(QHostAddress(u"198.18.0.1"_s).toIPv4Address() + quint32(n)).toString();
}

// The n-th address the runs accept.
QString accepted(int n)
{
    return QHostAddress(QHostAddress(u"203.0.113.1"_s).toIPv4Address() + quint32(n)).toString();
}

QSet<QString> addressLines(const QByteArray &text)
{
    const QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(lines.cbegin(), lines.cend());
}

struct Run
{
    enum Kind { List, Accept, Deny };
    Kind kind;
    QString address;
    std::unique_ptr<QProcess> process;
};

} // namespace

class tst_ConcurrentRuns : public QObject
{
    Q_OBJECT

private slots:
    void mixedRunsAtOnce();
};

// A crowd of accept, deny and list runs against one service, all at once:
// each prints its own answer, and the service ends up holding exactly what
// was accepted and not denied. What is under test is the tool, not one
// service process against a crowd: the runs yield the processor to the
// service, and a small machine keeps a bounded number going at a time (all
// 200 from 8 cores on), so that every run is served within the tool's wait
// bound, in a sanitizer build too.
void tst_ConcurrentRuns::mixedRunsAtOnce()
{
    // Interleaved, so each kind runs alongside the others: per four runs a
    // list, two accepts and a deny.
    const Run::Kind pattern[] = {Run::List, Run::Accept, Run::Deny, Run::Accept};
    const int count = runCount();
    const int accepts = count / 2;
    const int denies = count / 4;
    // Some accepts repeat an address another run accepts at the same time.
    const int distinctAccepted = accepts - accepts / 10;
    // The denies remove preloaded addresses; the rest of the preload stays.
    const int kept = 10;

    StandinProcess service({u"--preload"_s, QString::number(denies + kept)});
    QVERIFY(service.isReady());

    std::vector<Run> runs;
    int acceptIndex = 0;
    int denyIndex = 0;
    for (int i = 0; i < count; ++i) {
        const Run::Kind kind = pattern[i % 4];
        const QString address = kind == Run::Accept ? accepted(acceptIndex++ % distinctAccepted)
                : kind == Run::Deny                 ? preloaded(denyIndex++)
                                                    : QString();
        runs.push_back({kind, address, nullptr});
    }
    QCOMPARE(acceptIndex, accepts);
    QCOMPARE(denyIndex, denies);

    const int atOnce = qMin(count, 25 * QThread::idealThreadCount());
    int started = 0;
    int finished = 0;
    const auto startNext = [&runs, &started] {
        QProcess &process = *runs[size_t(started++)].process;
        process.start();
        process.closeWriteChannel();
    };
    for (Run &run : runs) {
        run.process = std::make_unique<QProcess>();
        const QStringList arguments = run.kind == Run::List ? QStringList{u"ip"_s, u"list"_s}
                : QStringList{u"ip"_s, run.kind == Run::Accept ? u"accept"_s : u"deny"_s, run.address};
        BuiltProgram::prepare(*run.process, PelrixTool::Tool, arguments);
        run.process->setChildProcessModifier([] { [[maybe_unused]] const int niceness = ::nice(19); });
        connect(run.process.get(), &QProcess::finished, this, [&, count] {
            ++finished;
            if (started < count)
                startNext();
        });
    }
    while (started < atOnce)
        startNext();
    QTRY_COMPARE_WITH_TIMEOUT(finished, count, 300000);

    QSet<QString> always;
    for (int i = denies; i < denies + kept; ++i)
        always.insert(preloaded(i));
    QSet<QString> ever = always;
    for (int i = 0; i < denies; ++i)
        ever.insert(preloaded(i));
    QSet<QString> expected = always;
    for (int i = 0; i < distinctAccepted; ++i) {
        ever.insert(accepted(i));
        expected.insert(accepted(i));
    }

    for (const Run &run : runs) {
        QProcess &process = *run.process;
        const QByteArray output = process.readAllStandardOutput();
        const QByteArray context = process.arguments().join(u' ').toUtf8() + ": " + output.left(400);
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, context.constData());
        QVERIFY2(process.exitCode() == ExitStatus::Success, context.constData());
        QVERIFY2(process.readAllStandardError().isEmpty(), context.constData());
        switch (run.kind) {
        case Run::Accept:
            QCOMPARE(output, run.address.toUtf8() + ": Address accepted\n");
            break;
        case Run::Deny:
            QCOMPARE(output, run.address.toUtf8() + ": Address denied\n");
            break;
        case Run::List: {
            // Whatever the others have done so far: each address once, the
            // kept preload always, nothing that no run put there.
            QVERIFY2(output.endsWith("\n\n"), context.constData());
            const QSet<QString> listed = addressLines(output);
            QCOMPARE(qsizetype(listed.size()), output.count('\n') - 1);
            QVERIFY2(listed.contains(always), context.constData());
            QVERIFY2(ever.contains(listed), context.constData());
            break;
        }
        }
    }

    QCOMPARE(addressLines(service.stop()), expected);
}

PELRIX_ISOLATED_TEST_MAIN(tst_ConcurrentRuns)

#include "tst_concurrentruns.moc"
