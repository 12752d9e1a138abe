// SPDX-License-Identifier: MIT
#include "pelrixsettings.h"
#include "clientsecretinfo.h"
#include "morvikcrypt.h"
#include "pelrixrequest.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Built with one credential text swapped for the other one, which was made
// under the other key: MISMATCHED_MEMBER names the credential that no longer
// matches its key. Values are compared without printing them.
class tst_CredentialMismatch : public QObject
{
    Q_OBJECT

private slots:
    void mismatchedCredentialIsEmpty();
};

void tst_CredentialMismatch::mismatchedCredentialIsEmpty()
{
    const QString mismatched = QStringLiteral(MISMATCHED_MEMBER);
    const bool idMismatched = mismatched == u"clientId";
    const QString other = idMismatched ? u"clientSecret"_s : u"clientId"_s;
    MorvikCrypt otherCrypt(idMismatched ? PELRIX_CLIENT_SECRET_KEY : PELRIX_CLIENT_ID_KEY);
    const QString otherPlain =
        otherCrypt.decryptToString(QString::fromLatin1(idMismatched ? PELRIX_CLIENT_SECRET_TEXT : PELRIX_CLIENT_ID_TEXT));
    QVERIFY2(!otherPlain.isEmpty(), "the matching credential does not decipher");

    const QString fromInfo = idMismatched ? ClientSecretInfo::clientID() : ClientSecretInfo::secretID();
    QVERIFY2(fromInfo.isEmpty(), "a text under the wrong key gave a value");

    PelrixRequest request{u"remoteIp"_s, {{u"command"_s, u"list"_s}, {mismatched, u"old"_s}}, 20};
    request.attachClientSecret();
    QCOMPARE(request.params.size(), 3);
    QVERIFY(request.params.value(mismatched).isString());
    QVERIFY2(request.params.value(mismatched).toString().isEmpty(), "the mismatched member is not empty");
    QVERIFY2(request.params.value(other).toString() == otherPlain, "the matching member was not left alone");
    QCOMPARE(request.params.value(u"command"_s).toString(), u"list"_s);
}

QTEST_APPLESS_MAIN(tst_CredentialMismatch)

#include "tst_credentialmismatch.moc"
