#include "testcertificates.h"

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

} // namespace TestCertificates
