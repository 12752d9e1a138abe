// SPDX-License-Identifier: MIT
#include "builtprogram.h"
#include "isolation.h"
#include "pelrixtool.h"
#include "standinprocess.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSslError>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

using namespace PelrixTool;
using namespace Qt::StringLiterals;

namespace {

// How the trust folder holds the test CA: beside its file, a hash entry that
// links to it (as update-ca-certificates and openssl rehash make them), a hash
// entry that is a copy of it, a hash entry whose file is gone, a link whose
// name is one character off a hash entry's, or no hash entry at all.
enum class Layout { Linked, Copied, Dangling, Misnamed, Unhashed };

// Qt 6.8's back end lists the certificate folders without following links,
// so it never sees a linked hash entry; Qt 6.4's follows them. The day a row
// that depends on this fails, the framework has changed its check: see
// docs/trust-store-lookup.md before changing the row.
constexpr bool FrameworkSkipsLinkedEntries = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

const char TrustFolder[] = "/etc/ssl/certs";

} // namespace

Q_DECLARE_METATYPE(Layout)

class tst_OnDemandRoots : public QObject
{
    Q_OBJECT

private slots:
    void backEndChoice_data();
    void backEndChoice();
    void verification_data();
    void verification();

private:
    // Fills folder with the test CA as layout says, and extraCa, when given,
    // as one more file that no hash entry names; mounts it over the system's
    // trust folder until the test function ends.
    static void mountTrustFolder(const QTemporaryDir &folder, Layout layout, const QString &extraCa = {});
};

void tst_OnDemandRoots::mountTrustFolder(const QTemporaryDir &folder, Layout layout, const QString &extraCa)
{
    QVERIFY(folder.isValid());
    const QStringList hashEntries = QDir(TestCertificates::trustDirectory()).entryList({u"????????.0"_s}, QDir::Files);
    QCOMPARE(hashEntries.size(), 1);
    const QString hashEntry = folder.filePath(hashEntries.first());

    QVERIFY(QFile::copy(TestCertificates::path(u"ca.pem"_s), folder.filePath(u"ca.pem"_s)));
    switch (layout) {
    case Layout::Linked:
        QVERIFY(QFile::link(u"ca.pem"_s, hashEntry));
        break;
    case Layout::Copied:
        QVERIFY(QFile::copy(TestCertificates::path(u"ca.pem"_s), hashEntry));
        break;
    case Layout::Dangling:
        QVERIFY(QFile::link(u"gone.pem"_s, hashEntry));
        break;
    case Layout::Misnamed:
        QVERIFY(QFile::link(u"ca.pem"_s, folder.filePath(QString(hashEntries.first()).replace(u'.', u'_'))));
        break;
    case Layout::Unhashed:
        break;
    }
    if (!extraCa.isEmpty())
        QVERIFY(QFile::copy(TestCertificates::path(extraCa + u".pem"_s), folder.filePath(u"extra-ca.pem"_s)));

    // On top of the test's own trust folder, inside this test's mount namespace.
    QVERIFY2(::mount(QFile::encodeName(folder.path()).constData(), TrustFolder, nullptr, MS_BIND, nullptr) == 0,
             std::strerror(errno));
}

// What the back end chooses when it starts, by itself and with what the tool
// sets up at start: roots on demand where a hash entry is there, links
// followed; the whole store where none is.
void tst_OnDemandRoots::backEndChoice_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("onDemand");

    QTest::newRow("linked entry, back end alone") << Layout::Linked << false << !FrameworkSkipsLinkedEntries;
    QTest::newRow("copied entry, back end alone") << Layout::Copied << false << true;
    QTest::newRow("dangling entry, back end alone") << Layout::Dangling << false << false;
    QTest::newRow("no entry, back end alone") << Layout::Unhashed << false << false;
    QTest::newRow("linked entry, enabled") << Layout::Linked << true << true;
    QTest::newRow("copied entry, enabled") << Layout::Copied << true << true;
    QTest::newRow("dangling entry, enabled") << Layout::Dangling << true << false;
    QTest::newRow("misnamed entry, enabled") << Layout::Misnamed << true << false;
    QTest::newRow("no entry, enabled") << Layout::Unhashed << true << false;
}

void tst_OnDemandRoots::backEndChoice()
{
    QFETCH(Layout, layout);
    QFETCH(bool, enable);
    QFETCH(bool, onDemand);

    QTemporaryDir folder;
    mountTrustFolder(folder, layout);
    if (QTest::currentTestFailed())
        return;
    const auto unmount = qScopeGuard([] { ::umount2(TrustFolder, 0); });

    const BuiltProgram::Result run =
        BuiltProgram::run(u"rootloadingprobe"_s, enable ? QStringList{u"--enable"_s} : QStringList{});
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    QByteArray expected = enable ? (onDemand ? "enabled 1\n" : "enabled 0\n") : "";
    // Loaded whole, the store is the test CA's file alone.
    expected += onDemand ? "loaded 0\n" : "loaded 1\n";
    QCOMPARE(run.standardOutput, expected);
}

// The tool's verification of the service, the framework's default checks
// against the system's trust folder, whether it looks roots up on demand
// (hash entries) or loads them all (none).
void tst_OnDemandRoots::verification_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("extraCa");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QSslError::SslError>("error"); // NoError: accepted

    const struct
    {
        const char *name;
        Layout layout;
    } layouts[] = {
        {"hashed", Layout::Linked},
        {"unhashed", Layout::Unhashed},
    };
    const struct
    {
        const char *name;
        QString certificate;
        QSslError::SslError error;
    } certificates[] = {
        {"trusted for localhost", u"server"_s, QSslError::NoError},
        {"other host", u"other-host-server"_s, QSslError::HostNameMismatch},
        {"untrusted CA", u"untrusted-server"_s, QSslError::UnableToGetLocalIssuerCertificate},
        {"self-signed", u"self-signed-server"_s, QSslError::SelfSignedCertificate},
        {"expired", u"expired-server"_s, QSslError::CertificateExpired},
    };
    for (const auto &layout : layouts) {
        for (const auto &certificate : certificates) {
            QTest::addRow("%s, %s", layout.name, certificate.name)
                << layout.layout << QString() << certificate.certificate << certificate.error;
        }
    }
    // A CA file that no hash entry names: looked up on demand it is never
    // found; loaded whole, the store trusts it.
    QTest::newRow("hashed, untrusted CA in an unhashed file")
        << Layout::Linked << u"untrusted-ca"_s << u"untrusted-server"_s
        << QSslError::UnableToGetLocalIssuerCertificate;
    QTest::newRow("unhashed, untrusted CA in the store")
        << Layout::Unhashed << u"untrusted-ca"_s << u"untrusted-server"_s << QSslError::NoError;
}

void tst_OnDemandRoots::verification()
{
    QFETCH(Layout, layout);
    QFETCH(QString, extraCa);
    QFETCH(QString, certificate);
    QFETCH(QSslError::SslError, error);

    // The service starts first: its own back end would otherwise find the
    // row's extra CA and send it along as the chain's root.
    StandinProcess service({}, certificate);
    QVERIFY(service.isReady());
    QTemporaryDir folder;
    mountTrustFolder(folder, layout, extraCa);
    if (QTest::currentTestFailed())
        return;
    const auto unmount = qScopeGuard([] { ::umount2(TrustFolder, 0); });

    const BuiltProgram::Result run = BuiltProgram::run(Tool, QStringList{u"-V"_s} + AcceptCommand);
    verifyQuietEnd(run);
    if (QTest::currentTestFailed())
        return;
    const QByteArray &output = run.standardOutput;
    if (error == QSslError::NoError) {
        QVERIFY2(output.endsWith("\n" + AcceptedLine), output.constData());
        QVERIFY2(!output.contains("SSL Error"), output.constData());
        return;
    }
    QVERIFY2(output.endsWith("\n" + CannotConnect), output.constData());
    const QByteArray errorLine = "[V] SSL Error:  \"" + QSslError(error).errorString().toUtf8() + "\"\n";
    QVERIFY2(output.contains(errorLine), output.constData());
    QVERIFY(!output.contains("WebSocket connected"));
}

PELRIX_ISOLATED_TEST_MAIN(tst_OnDemandRoots)
#include "tst_ondemandroots.moc"
