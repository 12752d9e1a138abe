// SPDX-License-Identifier: MIT
#ifndef TESTCERTIFICATES_H
#define TESTCERTIFICATES_H

#include <QSslConfiguration>
#include <QString>

// The certificates that scripts/make-test-certs makes for every test run
// (the CTest fixture pelrix_test_certificates).
namespace TestCertificates {

// The folder that holds them.
QString directory();

// One file of that folder, for example "server.pem" or "untrusted-server.key".
QString path(const QString &fileName);

// The folder holding only the test CA, hashed, that tests mount as the
// system's trust directory.
QString trustDirectory();

// The TLS set-up of a test server: a certificate of the folder and its key,
// for example "server" for server.pem and server.key.
QSslConfiguration serverConfiguration(const QString &name = QStringLiteral("server"));

} // namespace TestCertificates

#endif // TESTCERTIFICATES_H
