#include "isolation.h"

#include "testcertificates.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char SystemTrustDirectory[] = "/etc/ssl/certs";

QString failure(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A new network namespace starts with its loopback down.
QString bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure("socket for the loopback interface");
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString error;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = failure("reading the flags of lo");
    } else {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = failure("bringing lo up");
    }
    ::close(fd);
    return error;
}

} // namespace

namespace TestIsolation {

QString enter()
{
    if (::geteuid() != 0)
        return QStringLiteral("private network and mount namespaces need root, running as uid %1").arg(::geteuid());

    const QString trust = TestCertificates::trustDirectory();
    if (!QFileInfo(trust).isDir()) {
        return QStringLiteral("no test certificates in %1: run the tests through ctest, or scripts/make-test-certs %2")
            .arg(trust, TestCertificates::directory());
    }

    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return failure("unshare of the network and mount namespaces");
    // Mounts made from here on stay inside this process and its children.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("making the mounts private");

    const QString loopbackError = bringLoopbackUp();
    if (!loopbackError.isEmpty())
        return loopbackError;

    if (!QDir().mkpath(QLatin1String(SystemTrustDirectory)))
        return QStringLiteral("cannot create %1").arg(QLatin1String(SystemTrustDirectory));
    if (::mount(QFile::encodeName(trust).constData(), SystemTrustDirectory, nullptr, MS_BIND, nullptr) != 0)
        return failure("bind-mounting the test trust directory");
    return QString();
}

void enterOrExit()
{
    const QString error = enter();
    if (error.isEmpty())
        return;
    std::fprintf(stderr, "test isolation failed: %s\n", qPrintable(error));
    std::exit(1);
}

} // namespace TestIsolation
