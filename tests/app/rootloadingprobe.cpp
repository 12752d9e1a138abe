// SPDX-License-Identifier: MIT
// rootloadingprobe [--enable]
//
// Starts the TLS back end as a connection would and prints "loaded N", the
// number of root certificates it parsed when it started: none when it looks
// roots up on demand. With --enable it first sets up what the tool sets up at
// start (OnDemandRoots::enableWhereHashed) and prints "enabled 0" or "enabled 1".
// The back end decides once per process, hence a program of its own.

#include "ondemandroots.h"

#include <QCoreApplication>
#include <QSslConfiguration>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--enable") == 0)
        std::printf("enabled %d\n", OnDemandRoots::enableWhereHashed() ? 1 : 0);
    std::printf("loaded %lld\n", static_cast<long long>(QSslConfiguration::defaultConfiguration().caCertificates().size()));
    return 0;
}
