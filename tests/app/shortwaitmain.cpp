#include "pelrixaccessapp.h"

// The tool with a short wait bound, for tests of runs that end only there.
int main(int argc, char **argv)
{
    return runPelrixAccess(argc, argv, std::chrono::milliseconds(PELRIX_SHORT_WAIT_MS));
}
