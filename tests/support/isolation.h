// SPDX-License-Identifier: MIT
#ifndef ISOLATION_H
#define ISOLATION_H

#include <QCoreApplication>
#include <QTest>

// Every test that listens on or connects to the service port runs in network
// and mount namespaces of its own: a private loopback, so port 6868 never
// collides with another test or the machine, and a trust directory that holds
// only the test CA, so the client's default verification accepts the test
// service and nothing of the machine's own trust store is touched. Programs
// the test starts inherit both.
namespace TestIsolation {

struct Outcome
{
    enum Status { Entered, Unavailable, Failed };
    Status status = Entered;
    QString reason; // why not entered
};

// Enters the namespaces. Must run before any thread exists. A user other
// than root first enters a user namespace of its own, keeping its ids, which
// gives it the right to make the others. Unavailable when the machine allows
// neither.
Outcome enter();

// enter(), or the reason on standard error and an exit status: the one
// CTest reports as skipped (SKIP_RETURN_CODE) when unavailable, 1 when failed.
void enterOrExit();

// How long a test waits for one step on the network before it fails. Under
// the emulator of a cross build a TLS handshake alone takes seconds.
constexpr int NetworkTimeoutMs = 60000;

} // namespace TestIsolation

// QTEST_GUILESS_MAIN for tests that need the isolation.
#define PELRIX_ISOLATED_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestIsolation::enterOrExit(); \
        QCoreApplication app(argc, argv); \
        TestObject testObject; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&testObject, argc, argv); \
    }

#endif // ISOLATION_H
