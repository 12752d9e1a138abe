// SPDX-License-Identifier: MIT
#ifndef BROKENOUTPUT_H
#define BROKENOUTPUT_H

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Standard outputs on which every write fails, each with the reason the
// programs give for it.
enum class BrokenOutput { FullDevice, Closed, ReaderGone };

// Each of them with a name for a test row.
constexpr std::pair<BrokenOutput, const char *> BrokenOutputs[] = {
    {BrokenOutput::FullDevice, "on a full device"},
    {BrokenOutput::Closed, "on a closed output"},
    {BrokenOutput::ReaderGone, "to a reader that has gone"},
};

// Breaks the calling process's standard output as given. Meant for a child
// between fork and exec: only calls that are safe there.
inline void breakStandardOutput(BrokenOutput broken)
{
    switch (broken) {
    case BrokenOutput::FullDevice:
        ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    case BrokenOutput::Closed:
        ::close(STDOUT_FILENO);
        break;
    case BrokenOutput::ReaderGone: {
        int ends[2];
        if (::pipe(ends) != 0)
            std::_Exit(100);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        break;
    }
    }
}

// What a program of this project writes on standard error when its output
// is broken so: nothing for a reader that has gone, who would not read a
// reason.
inline QByteArray failedOutputMessage(BrokenOutput broken, const char *program = "pelrixaccess")
{
    const QByteArray start = QByteArray(program) + ": cannot write to standard output: ";
    switch (broken) {
    case BrokenOutput::FullDevice:
        return start + std::strerror(ENOSPC) + '\n';
    case BrokenOutput::Closed:
        return start + std::strerror(EBADF) + '\n';
    case BrokenOutput::ReaderGone:
        break;
    }
    return {};
}

#endif // BROKENOUTPUT_H
