// SPDX-License-Identifier: MIT
#include "globalfcn.h"
#include "requestidtesting.h"
#include "streamtype.h"

#include <QTest>

class tst_RequestId : public QObject
{
    Q_OBJECT

private slots:
    void firstIdsOfAProcess();
    void typeCodeIsWrittenWithTwoDigits_data();
    void typeCodeIsWrittenWithTwoDigits();
    void streamTypeFromId_data();
    void streamTypeFromId();
    void counterWrapsBeforeIdsLeaveTheIntRange_data();
    void counterWrapsBeforeIdsLeaveTheIntRange();
};

// The counter as at the start of a process; tst_pelrixaccess's verbose log
// shows that a real run's first id is 120.
void tst_RequestId::firstIdsOfAProcess()
{
    setLastRequestIndexForTesting(0);
    QCOMPARE(GlobalFcn::generateRequestID(StreamRemoteIp), 120);
    QCOMPARE(GlobalFcn::generateRequestID(StreamRemoteIp), 220);
    QCOMPARE(GlobalFcn::generateRequestID(StreamService), 301);
}

void tst_RequestId::typeCodeIsWrittenWithTwoDigits_data()
{
    QTest::addColumn<int>("counterBefore");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");

    QTest::newRow("code 0") << 3 << 0 << 400;
    QTest::newRow("code 9") << 2 << 9 << 309;
    QTest::newRow("code 10") << 2 << 10 << 310;
    QTest::newRow("code 8, counter 35") << 34 << int(StreamDev) << 3508;
    QTest::newRow("code 99") << 0 << 99 << 199;
}

void tst_RequestId::typeCodeIsWrittenWithTwoDigits()
{
    QFETCH(int, counterBefore);
    QFETCH(int, type);
    QFETCH(int, id);

    setLastRequestIndexForTesting(counterBefore);
    QCOMPARE(GlobalFcn::generateRequestID(type), id);
    QCOMPARE(GlobalFcn::getStreamTypeFromRequestID(id), type);
}

void tst_RequestId::streamTypeFromId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("type");

    QTest::newRow("120") << 120 << 20;
    QTest::newRow("101") << 101 << 1;
    QTest::newRow("1220") << 1220 << 20;
    QTest::newRow("3508") << 3508 << 8;
    QTest::newRow("99") << 99 << 99;
    QTest::newRow("100") << 100 << 0;
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("largest id") << 2147483599 << 99;
}

void tst_RequestId::streamTypeFromId()
{
    QFETCH(int, id);
    QFETCH(int, type);

    QCOMPARE(GlobalFcn::getStreamTypeFromRequestID(id), type);
}

void tst_RequestId::counterWrapsBeforeIdsLeaveTheIntRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("lastId");

    QTest::newRow("code 0") << 0 << 2147483500;
    QTest::newRow("code 20") << int(StreamRemoteIp) << 2147483520;
    QTest::newRow("code 99") << 99 << 2147483599;
}

void tst_RequestId::counterWrapsBeforeIdsLeaveTheIntRange()
{
    QFETCH(int, type);
    QFETCH(int, lastId);

    // The last counter whose ids fit for every code, then the wrap to 1.
    setLastRequestIndexForTesting(21474834);
    const int last = GlobalFcn::generateRequestID(type);
    QCOMPARE(last, lastId);
    QCOMPARE(GlobalFcn::getStreamTypeFromRequestID(last), type);
    QCOMPARE(GlobalFcn::generateRequestID(type), 100 + type);
    QCOMPARE(GlobalFcn::generateRequestID(type), 200 + type);
}

QTEST_APPLESS_MAIN(tst_RequestId)

#include "tst_requestid.moc"
