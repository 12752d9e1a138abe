// SPDX-License-Identifier: MIT
#include "pelrixaccessapp.h"

#include "commandhandler.h"
#include "consoleoutput.h"
#include "errorlines.h"
#include "exitstatus.h"
#include "morvikwebsocketclient.h"
#include "ondemandroots.h"
#include "pelrixsettings.h"

#include <QCoreApplication>

#include <cstdlib>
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

} // namespace

int runPelrixAccess(int &argc, char **argv, std::chrono::milliseconds waitTimeout)
{
    setUpAllocator();
    prepareStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"PelrixAccess"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELRIX_VERSION_TEXT));

    // Before anything starts the TLS back end: roots looked up on demand
    // where the system's folders are hashed, not the whole store parsed.
    OnDemandRoots::enableWhereHashed();

    // Until the client reports how its connection attempt went, the name
    // lookup of that attempt may still be running in a framework thread,
    // which the teardown below would wait for however long it takes.
    bool attemptSettled = false;
    QObject::connect(MorvikWebsocketClient::instance(), &MorvikWebsocketClient::isConnectedSocketChanged, &app,
                     [&attemptSettled] { attemptSettled = true; });

    CommandHandler handler(waitTimeout);
    QObject::connect(&handler, &CommandHandler::done, &app, &QCoreApplication::quit);
    handler.process(app);
    int status = ExitStatus::Success;
    try {
        status = app.exec();
    } catch (const std::bad_alloc &) {
        // The framework ran out of memory while it took in a message: what
        // it was doing cannot go on, so the run ends here, with the line of a
        // message too large for the memory there is. The client itself
        // refuses a message it cannot join or parse. A result that has begun
        // stands as far as it got.
        writeStandardOutputLineBeforeResult(QString(ErrorLines::TooLarge));
        finishStandardOutput();
        std::_Exit(ExitStatus::Success);
    }
    if (!attemptSettled) {
        // The result is out; end without tearing anything down. Every run
        // whose attempt settled tears down in full, so that leak checkers
        // still judge the whole of it.
        finishStandardOutput();
        std::_Exit(status);
    }
    return status;
}
