// SPDX-License-Identifier: MIT
#include "secretwipe.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The wipe as the programs have it: every character overwritten in place,
// nothing else touched.
class tst_SecretWipe : public QObject
{
    Q_OBJECT

private slots:
    void overwritesInPlace_data();
    void overwritesInPlace();
};

void tst_SecretWipe::overwritesInPlace_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("shared");

    QTest::newRow("one character") << u"s"_s << false;
    QTest::newRow("ASCII") << u"client-secret-8f3a"_s << false;
    QTest::newRow("beyond ASCII") << u"gé-秘密-😀"_s << false;
    QTest::newRow("empty") << QString() << false;
    // The other holder keeps its characters; the wipe reaches only its own copy.
    QTest::newRow("shared with another") << u"client-secret-8f3a"_s << true;
}

void tst_SecretWipe::overwritesInPlace()
{
    QFETCH(QString, secret);
    QFETCH(bool, shared);

    QString text(secret.constData(), secret.size());
    QByteArray bytes = secret.toUtf8();
    const QString otherText = shared ? text : QString();
    const QByteArray otherBytes = shared ? bytes : QByteArray();
    const QChar *textAt = text.constData();
    const char *bytesAt = bytes.constData();

    wipeSecret(text);
    wipeSecret(bytes);

    QCOMPARE(text, QString(secret.size(), QChar(0)));
    QCOMPARE(bytes, QByteArray(secret.toUtf8().size(), '\0'));
    if (shared) {
        QCOMPARE(otherText, secret);
        QCOMPARE(otherBytes, secret.toUtf8());
    } else if (!secret.isEmpty()) {
        QCOMPARE(text.constData(), textAt);
        QCOMPARE(bytes.constData(), bytesAt);
    }
}

QTEST_APPLESS_MAIN(tst_SecretWipe)

#include "tst_secretwipe.moc"
