// SPDX-License-Identifier: MIT
#include "testcertificates.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace TestCertificates {

QString directory()
{
    return QStringLiteral(PELRIX_TEST_CERT_DIR);
}

QString path(const QString &fileName)
{
    return directory() + QLatin1Char('/') + fileName;
}

QString trustDirectory()
{
    return path(QStringLiteral("trust"));
}

QSslConfiguration serverConfiguration(const QString &name)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(path(name + QStringLiteral(".pem"))));
    QFile keyFile(path(name + QStringLiteral(".key")));
    if (keyFile.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    return configuration;
}

} // namespace TestCertificates
