// SPDX-License-Identifier: MIT
#include "standintest.h"

#include "testcertificates.h"

namespace StandinTest {

StandinOptions standinOptions(const QString &certificate)
{
    StandinOptions options;
    options.certificateFile = TestCertificates::path(certificate + QStringLiteral(".pem"));
    options.keyFile = TestCertificates::path(certificate + QStringLiteral(".key"));
    options.clientId = ClientId;
    options.clientSecret = ClientSecret;
    return options;
}

} // namespace StandinTest
