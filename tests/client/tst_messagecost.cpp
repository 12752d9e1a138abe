// SPDX-License-Identifier: MIT
#include "messagecost.h"

#include <QByteArray>
#include <QList>
#include <QTest>

namespace {

constexpr qint64 MiB = 1024 * 1024;

enum Verdict { Taken, OverCap, OverBudget };

// A list answer of about the given size, its entries each the given JSON
// value.
QByteArray listOf(const QByteArray &entry, qint64 size)
{
    const QByteArray start = R"({"id":120,"result":{"command":"list","data":[)";
    const QByteArray end = "]}}";
    const qint64 count = (size - start.size() - end.size()) / (entry.size() + 1);
    QByteArray entries = (entry + ',').repeated(count);
    entries.chop(1);
    return start + entries + end;
}

// An answer whose one member is a string of the given bytes.
QByteArray stringOf(const QByteArray &bytes)
{
    return R"({"id":120,"result":")" + bytes + R"("})";
}

QList<QByteArray> cut(const QByteArray &text, qsizetype frameSize)
{
    QList<QByteArray> frames;
    for (qsizetype start = 0; start < text.size(); start += frameSize)
        frames.append(text.mid(start, frameSize));
    return frames;
}

} // namespace

// What a message may cost, judged the way the client judges one: its frames
// counted against the cap as they come, the socket allowed no more of the
// next frame than the count leaves room for, and the whole text weighed
// against the budget before it is parsed.
class tst_MessageCost : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void capForRoom_data();
    void capForRoom();
};

void tst_MessageCost::judge_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("verdict");

    const qint64 cap = 16 * MiB;
    const QByteArray addresses = listOf(R"("255.255.255.255")", cap);
    QTest::newRow("addresses at the cap, one frame") << QList<QByteArray>{ addresses } << cap << int(Taken);
    QTest::newRow("addresses at the cap, 256 KiB frames") << cut(addresses, 256 * 1024) << cap << int(Taken);
    QTest::newRow("one long plain text") << QList<QByteArray>{ stringOf(QByteArray(cap - 64, 'x')) } << cap
                                         << int(Taken);
    QTest::newRow("one byte over the cap, in its last frame")
        << (cut(QByteArray(cap, ' '), 256 * 1024) << QByteArray(" ")) << cap << int(OverCap);
    QTest::newRow("over the cap in the first frame")
        << QList<QByteArray>{ QByteArray(cap + 1, ' '), QByteArray("{}") } << cap << int(OverCap);
    // Each of these takes more than ten times the cap, where a string's bytes
    // and its escapes are counted.
    QTest::newRow("four-letter strings at the cap")
        << QList<QByteArray>{ listOf(R"("abcd")", cap) } << cap << int(OverBudget);
    QTest::newRow("a text of escapes at the cap")
        << QList<QByteArray>{ stringOf(QByteArray("\\n").repeated(cap / 2 - 32)) } << cap << int(OverBudget);
    QTest::newRow("tiny lists at the cap") << QList<QByteArray>{ listOf("[0]", cap) } << cap << int(OverBudget);
}

void tst_MessageCost::judge()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(qint64, cap);
    QFETCH(int, verdict);

    MessageCost::Intake intake(cap);
    QCOMPARE(intake.cap(), cap);
    qint64 taken = 0;
    int judged = Taken;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const bool isLast = i == frames.size() - 1;
        taken += frames.at(i).size();
        if (!intake.take(frames.at(i).size(), isLast)) {
            judged = OverCap;
            break;
        }
        // The rest of the cap and a frame header fit the socket; much more
        // does not.
        const qint64 left = isLast ? cap : cap - taken;
        QVERIFY2(intake.frameLimit() >= left + 14 && intake.frameLimit() <= left + 128 * 1024,
                 qPrintable(QStringLiteral("limit %1 with %2 left").arg(intake.frameLimit()).arg(left)));
    }
    if (judged == Taken && !MessageCost::fitsBudget(frames.join(), cap))
        judged = OverBudget;
    QCOMPARE(judged, verdict);

    // The next message is counted on its own.
    if (verdict != OverCap) {
        QVERIFY(intake.take(cap, true));
        QCOMPARE(intake.frameLimit() >= cap + 14, true);
    }
}

void tst_MessageCost::capForRoom_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<qint64>("cap"); // -1: no room to connect

    const qint64 cap = 16 * MiB;
    const qint64 needed = MessageCost::roomNeeded(cap);
    QTest::newRow("room to spare") << 4 * needed << cap;
    QTest::newRow("just the room") << needed << cap;
    QTest::newRow("room for half the cap") << MessageCost::roomNeeded(cap / 2) << cap / 2;
    QTest::newRow("a little less") << needed - 1 << cap - 1;
    QTest::newRow("room for a connection alone") << MessageCost::roomNeeded(0) << qint64(0);
    QTest::newRow("less than a connection needs") << MessageCost::roomNeeded(0) - 1 << qint64(-1);
    QTest::newRow("no room") << qint64(0) << qint64(-1);
    QTest::newRow("less than none") << qint64(-MiB) << qint64(-1);
}

// The cap a run keeps under a limit is the largest whose answer fits what
// the limit leaves, never more than its own; with less room than a
// connection takes, there is none.
void tst_MessageCost::capForRoom()
{
    QFETCH(qint64, room);
    QFETCH(qint64, cap);

    const std::optional<qint64> lowered = MessageCost::capForRoom(16 * MiB, room);
    if (cap < 0) {
        QVERIFY2(!lowered, qPrintable(QString::number(lowered.value_or(-1))));
        return;
    }
    QVERIFY(lowered);
    QVERIFY2(*lowered >= 0 && *lowered <= cap, qPrintable(QString::number(*lowered)));
    QVERIFY(MessageCost::roomNeeded(*lowered) <= room);
    // Nothing is lost to rounding.
    QVERIFY(*lowered == 16 * MiB || MessageCost::roomNeeded(*lowered + 1) > room);
    QVERIFY(*lowered >= cap - 32);
}

QTEST_GUILESS_MAIN(tst_MessageCost)

#include "tst_messagecost.moc"
