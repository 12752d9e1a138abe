// SPDX-License-Identifier: MIT
#include "pelrixsettings.h"
#include "clientsecretinfo.h"
#include "referencecipher.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// The plain credentials are compared with QVERIFY2 and fixed messages only,
// so that no failure ever prints them.
class tst_ClientSecretInfo : public QObject
{
    Q_OBJECT

private slots:
    void builtInTextsDecipher_data();
    void builtInTextsDecipher();
    void plainCredentialsAppearNowhere();
};

namespace {

// The build's text deciphered by the reference implementation, which also
// insists on an integrity block: without one a wrong key would go unnoticed.
QString referencePlain(quint64 key, const char *text)
{
    const QByteArray form = QByteArray::fromBase64(text);
    if (form.size() < 2 || !(form.at(1) & (ReferenceCipher::Crc16 | ReferenceCipher::Sha1)))
        return {};
    const std::optional<QByteArray> plain = ReferenceCipher::decipher(key, form);
    return plain ? QString::fromUtf8(*plain) : QString();
}

// Files under root that contain any of the needles; directories whose name
// starts with one of the skipped prefixes are left out at the top level.
QStringList filesContaining(const QString &root, const QList<QByteArray> &needles,
                            const QStringList &skippedTopLevelPrefixes = {})
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (std::any_of(skippedTopLevelPrefixes.begin(), skippedTopLevelPrefixes.end(),
                        [&relative](const QString &prefix) { return relative.startsWith(prefix); }))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray contents = file.readAll();
        if (std::any_of(needles.begin(), needles.end(),
                        [&contents](const QByteArray &needle) { return contents.contains(needle); }))
            found << relative;
    }
    return found;
}

} // namespace

void tst_ClientSecretInfo::builtInTextsDecipher_data()
{
    QTest::addColumn<QString>("deciphered");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("reference");

    QTest::newRow("client id") << ClientSecretInfo::clientID() << ClientSecretInfo::clientID()
                               << referencePlain(PELRIX_CLIENT_ID_KEY, PELRIX_CLIENT_ID_TEXT);
    QTest::newRow("client secret") << ClientSecretInfo::secretID() << ClientSecretInfo::secretID()
                                   << referencePlain(PELRIX_CLIENT_SECRET_KEY, PELRIX_CLIENT_SECRET_TEXT);
}

void tst_ClientSecretInfo::builtInTextsDecipher()
{
    QFETCH(QString, deciphered);
    QFETCH(QString, again);
    QFETCH(QString, reference);

    QVERIFY2(!reference.isEmpty(),
             "the build's text does not decipher under its key, or carries no integrity block");
    QVERIFY2(deciphered == reference, "ClientSecretInfo differs from the reference deciphering");
    QVERIFY2(again == deciphered, "a second call gave another value");
}

// Neither the source tree nor the build tree holds a plain credential: not in
// a setting, a generated file, an object file or a built program.
void tst_ClientSecretInfo::plainCredentialsAppearNowhere()
{
    QList<QByteArray> needles;
    for (const QString &plain : {ClientSecretInfo::clientID(), ClientSecretInfo::secretID()}) {
        QVERIFY2(!plain.isEmpty(), "a built-in credential does not decipher");
        needles << plain.toUtf8()
                << QByteArray(reinterpret_cast<const char *>(plain.utf16()), plain.size() * 2);
    }

    // Make sure the programs to look into are really there.
    for (const QString &program : QStringLiteral(PELRIX_SCANNED_PROGRAMS).split(u','))
        QVERIFY2(QFile::exists(QStringLiteral(PELRIX_BUILD_DIR "/bin/") + program), qPrintable(program));

    // Testing/ holds ctest's records of whatever the tests printed.
    const QStringList inBuild = filesContaining(QStringLiteral(PELRIX_BUILD_DIR), needles, {u"Testing/"_s});
    QVERIFY2(inBuild.isEmpty(), qPrintable(u"in the build tree: "_s + inBuild.join(u", "_s)));
    // The source tree without its build folders and the repository's store.
    const QStringList inSources = filesContaining(QStringLiteral(PELRIX_SOURCE_DIR), needles,
                                                  {u"build"_s, u".git/"_s});
    QVERIFY2(inSources.isEmpty(), qPrintable(u"in the source tree: "_s + inSources.join(u", "_s)));
}

QTEST_APPLESS_MAIN(tst_ClientSecretInfo)

#include "tst_clientsecretinfo.moc"
