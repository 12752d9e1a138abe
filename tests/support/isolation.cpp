// SPDX-License-Identifier: MIT
#include "isolation.h"

#include "testcertificates.h"

#include <QDir>
#include <QFile>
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

bool writeProcFile(const char *path, const QByteArray &text)
{
    // The kernel takes a map in one write: no buffering.
    QFile file{QLatin1String(path)};
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(text) == text.size();
}

// A user namespace in which this process keeps its user and group ids and
// holds every capability, so that it may make the other namespaces. The
// group list cannot be mapped, so it is frozen first, as the kernel requires.
QString enterUserNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0)
        return failure("unshare of a user namespace");
    if (!writeProcFile("/proc/self/setgroups", "deny"))
        return failure("denying setgroups in the user namespace");
    if (!writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1"))
        return failure("mapping the user id");
    if (!writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
        return failure("mapping the group id");
    return QString();
}

} // namespace

namespace TestIsolation {

Outcome enter()
{
    const QString trust = TestCertificates::trustDirectory();
    if (!QFileInfo(trust).isDir()) {
        return {Outcome::Failed,
                QStringLiteral("no test certificates in %1: run the tests through ctest, or scripts/make-test-certs %2")
                        .arg(trust, TestCertificates::directory())};
    }

    if (::geteuid() != 0) {
        const QString error = enterUserNamespace();
        if (!error.isEmpty())
            return {Outcome::Unavailable, error};
    }
    // Unavailable, not failed: a container may forbid new namespaces even to root.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return {Outcome::Unavailable, failure("unshare of the network and mount namespaces")};
    // Mounts made from here on stay inside this process and its children.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return {Outcome::Failed, failure("making the mounts private")};

    const QString loopbackError = bringLoopbackUp();
    if (!loopbackError.isEmpty())
        return {Outcome::Failed, loopbackError};

    if (!QDir().mkpath(QLatin1String(SystemTrustDirectory)))
        return {Outcome::Failed, QStringLiteral("cannot create %1").arg(QLatin1String(SystemTrustDirectory))};
    if (::mount(QFile::encodeName(trust).constData(), SystemTrustDirectory, nullptr, MS_BIND, nullptr) != 0)
        return {Outcome::Failed, failure("bind-mounting the test trust directory")};
    return {};
}

void enterOrExit()
{
    const Outcome outcome = enter();
    switch (outcome.status) {
    case Outcome::Entered:
        return;
    case Outcome::Unavailable:
        std::fprintf(stderr, "test isolation unavailable, test skipped: %s\n", qPrintable(outcome.reason));
        std::exit(PELRIX_TEST_SKIP_EXIT_CODE);
    case Outcome::Failed:
        break;
    }
    std::fprintf(stderr, "test isolation failed: %s\n", qPrintable(outcome.reason));
    std::exit(1);
}

} // namespace TestIsolation
