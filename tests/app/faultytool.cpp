// SPDX-License-Identifier: MIT
// The tool with the short wait bound and one fault around it, named by the
// variable PELRIX_TEST_FAULT, so that a test sees each way a run ends on its
// own:
//   no-watchdog       no watchdog thread: the main thread's timer alone must
//                     end the run
//   held-main-thread  the main thread is held from its first event on: the
//                     watchdog alone must end the run
//   failing-poll      every third poll of the process fails with ENOMEM
//   out-of-memory     the framework runs out of memory as the answer arrives
//   hung-teardown     the end of the process, after what the run wrote,
//                     never comes by itself
#include "morvikwebsocketclient.h"
#include "pelrixaccessapp.h"
#include "runwatchdogtesting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> pollFails = false;
std::atomic<unsigned> pollCount = 0;

bool failThisPoll()
{
    if (!pollFails || ++pollCount % 3 != 0)
        return false;
    errno = ENOMEM;
    return true;
}

template<typename Function>
Function *nextDefinition(const char *name)
{
    return reinterpret_cast<Function *>(::dlsym(RTLD_NEXT, name));
}

void holdMainThread()
{
    QTimer::singleShot(0, [] {
        for (;;)
            ::pause();
    });
}

} // namespace

// Both: the framework's own event loop calls one, GLib's the other. The
// program's definitions come before the C library's for every caller.
extern "C" int poll(pollfd *descriptors, nfds_t count, int timeout)
{
    static const auto real = nextDefinition<int(pollfd *, nfds_t, int)>("poll");
    return failThisPoll() ? -1 : real(descriptors, count, timeout);
}

// Where time_t has 64 bits on a 32-bit system, the C library's headers give
// ppoll the name of its 64-bit variant, and so they do to this definition.
#if defined(__USE_TIME64_REDIRECTS) || (defined(__USE_TIME_BITS64) && __TIMESIZE == 32)
constexpr char PpollName[] = "__ppoll64";
#else
constexpr char PpollName[] = "ppoll";
#endif

extern "C" int ppoll(pollfd *descriptors, nfds_t count, const timespec *timeout, const sigset_t *mask)
{
    static const auto real = nextDefinition<int(pollfd *, nfds_t, const timespec *, const sigset_t *)>(PpollName);
    return failThisPoll() ? -1 : real(descriptors, count, timeout, mask);
}

int main(int argc, char **argv)
{
    const QByteArray fault = qgetenv("PELRIX_TEST_FAULT");
    if (fault == "no-watchdog") {
        preventWatchdogStartForTesting();
    } else if (fault == "held-main-thread") {
        qAddPreRoutine(holdMainThread);
    } else if (fault == "failing-poll") {
        pollFails = true;
    } else if (fault == "out-of-memory") {
        QObject::connect(MorvikWebsocketClient::instance(), &MorvikWebsocketClient::socketUpdateNewEvent,
                         [] { throw std::bad_alloc(); });
    } else if (fault == "hung-teardown") {
        // Registered before the run's own: it runs after them.
        std::atexit([] {
            for (;;)
                ::pause();
        });
    } else if (!fault.isEmpty()) {
        return 125;
    }
    return runPelrixAccess(argc, argv, std::chrono::milliseconds(PELRIX_FAULTY_WAIT_MS));
}
