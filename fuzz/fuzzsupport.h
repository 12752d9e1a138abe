// SPDX-License-Identifier: MIT
#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// Helpers shared by the libFuzzer targets.
namespace FuzzSupport {

// The code under test logs at debug level; writing every line would only slow
// the fuzzer down.
inline void discardMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

inline void silenceLog()
{
    qInstallMessageHandler(discardMessages);
}

// A broken promise of the code under test: reported as a crash, so that the
// fuzzer keeps the input that shows it.
inline void check(bool holds, const char *promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", promise);
    std::abort();
}

} // namespace FuzzSupport

#endif // FUZZSUPPORT_H
