// SPDX-License-Identifier: MIT
// peakmemory OUTPUT-FILE PROGRAM [ARGUMENT...]
//
// Runs the program and writes its peak resident memory, in bytes, to
// OUTPUT-FILE; ends as the program ended. The figure is that of the one
// process, whatever else the caller ran before: the peak of all of a
// process's children together only ever grows.

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peakmemory OUTPUT-FILE PROGRAM [ARGUMENT...]\n");
        return 125;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("peakmemory: fork");
        return 125;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("peakmemory: exec");
        _exit(127);
    }

    int status = 0;
    struct rusage usage = {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("peakmemory: wait4");
            return 125;
        }
    }
    std::FILE *output = std::fopen(argv[1], "w");
    if (!output || std::fprintf(output, "%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024) < 0
        || std::fclose(output) != 0) {
        std::perror("peakmemory: writing the figure");
        return 125;
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
