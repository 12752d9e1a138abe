// SPDX-License-Identifier: MIT
#include "clientsecretinfo.h"
#include "pelrixrequest.h"
#include "secretwipetesting.h"
#include "streamtype.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// Credential values are compared without QCOMPARE so that a failure never
// prints them.
class tst_PelrixRequest : public QObject
{
    Q_OBJECT

private slots:
    void attachClientSecret_data();
    void attachClientSecret();
};

void tst_PelrixRequest::attachClientSecret_data()
{
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<int>("calls");

    QTest::newRow("empty params") << QJsonObject() << 1;
    QTest::newRow("command and address")
        << QJsonObject{{u"command"_s, u"accept"_s}, {u"ipAddress"_s, u"192.0.2.10"_s}} << 1;
    QTest::newRow("credentials already there")
        << QJsonObject{{u"command"_s, u"list"_s}, {u"clientId"_s, u"old id"_s},
                       {u"clientSecret"_s, QJsonArray{1, 2}}}
        << 1;
    QTest::newRow("attached twice") << QJsonObject{{u"command"_s, u"clear"_s}} << 2;
}

void tst_PelrixRequest::attachClientSecret()
{
    QFETCH(QJsonObject, params);
    QFETCH(int, calls);

    const PelrixRequest original{u"remoteIp"_s, params, StreamRemoteIp};
    PelrixRequest sent = original;
    startRecordingWipesForTesting();
    for (int i = 0; i < calls; ++i)
        sent.attachClientSecret();
    const WipedSecrets wiped = takeRecordedWipesForTesting();

    const QString clientId = ClientSecretInfo::clientID();
    const QString clientSecret = ClientSecretInfo::secretID();
    QVERIFY2(!clientId.isEmpty() && !clientSecret.isEmpty(), "the build's credentials do not decipher");

    QVERIFY(sent.params.value(u"clientId"_s).isString());
    QVERIFY(sent.params.value(u"clientSecret"_s).isString());
    QVERIFY2(sent.params.value(u"clientId"_s).toString() == clientId, "clientId is not the built-in client id");
    QVERIFY2(sent.params.value(u"clientSecret"_s).toString() == clientSecret,
             "clientSecret is not the built-in client secret");

    // Every other member stays as it was, and nothing else is added.
    QJsonObject others = sent.params;
    others.remove(u"clientId"_s);
    others.remove(u"clientSecret"_s);
    QJsonObject expectedOthers = params;
    expectedOthers.remove(u"clientId"_s);
    expectedOthers.remove(u"clientSecret"_s);
    QCOMPARE(others, expectedOthers);
    QCOMPARE(sent.method, original.method);
    QCOMPARE(sent.streamType, original.streamType);

    // The record the copy was made from keeps no credentials.
    QCOMPARE(original.params, params);

    // Each call's deciphered texts, once in params, are overwritten.
    QStringList deciphered;
    for (int i = 0; i < calls; ++i)
        deciphered << clientId << clientSecret;
    QStringList wipedTexts = wiped.texts;
    wipedTexts.sort();
    deciphered.sort();
    QVERIFY2(wipedTexts == deciphered, "the deciphered credentials are not wiped after use");
}

QTEST_APPLESS_MAIN(tst_PelrixRequest)

#include "tst_pelrixrequest.moc"
