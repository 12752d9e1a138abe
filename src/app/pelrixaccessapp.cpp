// SPDX-License-Identifier: MIT
#include "pelrixaccessapp.h"

#include "commandhandler.h"
#include "consoleoutput.h"
#include "errorlines.h"
#include "exitstatus.h"
#include "frameworkenvironment.h"
#include "morvikwebsocketclient.h"
#include "ondemandroots.h"
#include "pelrixsettings.h"
#include "standardstreams.h"

#include <QCoreApplication>

#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A run takes messages as large as the cap one after another, and each one's
// memory must be back with the system before the next: glibc would otherwise
// raise its mmap threshold each time a large block is freed, and serve later
// large blocks from a heap that stays resident. Blocks the size of a frame
// stay on the heap, where the next frame reuses them without new page faults.
// Every thread shares one arena, so that a thread does not reserve 64 MiB of
// address space for itself.
void setUpAllocator()
{
#if defined(__GLIBC__)
    constexpr int LargeBlockBytes = 4 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, LargeBlockBytes);
    mallopt(M_ARENA_MAX, 1);
#endif
}

// Far more than a teardown takes, under a leak checker too.
constexpr std::chrono::seconds TeardownBound{ 5 };

} // namespace

int runPelrixAccess(int &argc, char **argv, std::chrono::milliseconds waitTimeout)
{
    // Before anything of the framework exists.
    setUpAllocator();
    prepareStandardStreams();
    ignoreFrameworkEnvironment();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"PelrixAccess"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));

    // Before anything starts the TLS back end: roots looked up on demand
    // where the system's folders are hashed, not the whole store parsed.
    OnDemandRoots::enableWhereHashed();

    // Until the client reports how its connection attempt went, the name
    // lookup of that attempt may still be running in a framework thread,
    // which the teardown would wait for however long it takes.
    bool attemptSettled = false;
    QObject::connect(MorvikWebsocketClient::instance(), &MorvikWebsocketClient::isConnectedSocketChanged, &app,
                     [&attemptSettled] { attemptSettled = true; });

    CommandHandler handler(waitTimeout);
    QObject::connect(&handler, &CommandHandler::done, &app, &QCoreApplication::quit);
    // Help, version and a refused command line end the process in here, by
    // the framework's exit(): standardstreams.h writes out what they printed.
    handler.process(app);
    int status = ExitStatus::Success;
    try {
        status = app.exec();
    } catch (const std::bad_alloc &) {
        // The framework ran out of memory while it took in a message: what
        // it was doing cannot go on, nor be torn down, so the run ends here,
        // with the line of a message too large for the memory there is. The
        // client itself refuses a message it cannot join or parse. A result
        // that has begun stands as far as it got.
        writeStandardOutputLineBeforeResult(QString(ErrorLines::TooLarge));
        exitRunNow(ExitStatus::Success);
    }
    // The result is out. Every run whose attempt settled tears down in full,
    // so that leak checkers still judge the whole of it; main returns the
    // status, and standardstreams.h writes out the rest at exit. The
    // framework's teardown waits for its threads for as long as they take:
    // it gets a bound too.
    if (!attemptSettled)
        exitRunNow(status);
    StandardStreams::boundTeardown(status, TeardownBound);
    return status;
}
