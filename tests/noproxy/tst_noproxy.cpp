// SPDX-License-Identifier: MIT
// pelrixaccess's libproxy stand-in: which libproxy.so.1 each program loads,
// and the answer Qt gets from the stand-in when it asks for the system's
// proxy.

#include "builtprogram.h"

#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <cstring>

// The functions Qt Network calls, as the stand-in defines them.
extern "C" {
struct pxProxyFactory;
pxProxyFactory *px_proxy_factory_new();
char **px_proxy_factory_get_proxies(pxProxyFactory *factory, const char *url);
void px_proxy_factory_free_proxies(char **proxies);
void px_proxy_factory_free(pxProxyFactory *factory);
}

class tst_NoProxy : public QObject
{
    Q_OBJECT

private slots:
    void libproxyOfEachProgram_data();
    void libproxyOfEachProgram();
    void systemProxyIsDirect_data();
    void systemProxyIsDirect();
    void answerFreedByItsOwnCall();
};

void tst_NoProxy::libproxyOfEachProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("standIn");
    QTest::newRow("the tool") << QStringLiteral("pelrixaccess") << true;
    // The client library leaves the system's libproxy to the programs that link it.
    QTest::newRow("a program on the client library") << QStringLiteral("rootloadingprobe") << false;
}

// The loader lists what it would load, and whence, without running the
// program: the stand-in, once it is there, takes the place of the system's
// libproxy and of all that only the system's needs.
void tst_NoProxy::libproxyOfEachProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, standIn);

    QProcess process;
    BuiltProgram::prepare(process, program, {});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start();
    const BuiltProgram::Result result = BuiltProgram::waitForResult(process);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // A stand-in without the version Qt Network needs is named here.
    QCOMPARE(result.standardError, QByteArray());

    const QRegularExpression line(QStringLiteral(R"(^\s*libproxy\.so\.1 => (\S+) \()"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(result.standardOutput));
    QVERIFY2(match.hasMatch(), result.standardOutput.constData());
    const QString loaded = QFileInfo(match.captured(1)).canonicalFilePath();
    QVERIFY2(!loaded.isEmpty(), qPrintable(match.captured(1)));
    QCOMPARE(loaded == QFileInfo(QStringLiteral(PELRIX_NOPROXY_FILE)).canonicalFilePath(), standIn);
}

void tst_NoProxy::systemProxyIsDirect_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("the service") << QStringLiteral("wss://localhost:6868");
    QTest::newRow("elsewhere") << QStringLiteral("https://192.0.2.10/");
}

// This test loads the stand-in as the tool does. A proxy in the environment,
// which libproxy itself would hand on, shows that the answer is the
// stand-in's.
void tst_NoProxy::systemProxyIsDirect()
{
    QFETCH(QString, url);
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qputenv(name, "http://192.0.2.1:3128");

    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url)));
    QCOMPARE(proxies.size(), 1);
    QCOMPARE(proxies.first().type(), QNetworkProxy::NoProxy);
}

// A caller may free the list with the library's own call: the leak checks of
// the sanitizer run see one it leaves.
void tst_NoProxy::answerFreedByItsOwnCall()
{
    pxProxyFactory *factory = px_proxy_factory_new();
    QVERIFY(factory);
    char **proxies = px_proxy_factory_get_proxies(factory, "wss://localhost:6868");
    QVERIFY(proxies);
    QCOMPARE(proxies[0], "direct://");
    QCOMPARE(proxies[1], nullptr);
    px_proxy_factory_free_proxies(proxies);
    px_proxy_factory_free(factory);
}

QTEST_GUILESS_MAIN(tst_NoProxy)
#include "tst_noproxy.moc"
