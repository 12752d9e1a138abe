// SPDX-License-Identifier: MIT
#include "pelrixaccessapp.h"
#include "pelrixsettings.h"

int main(int argc, char **argv)
{
    return runPelrixAccess(argc, argv, std::chrono::milliseconds(PELRIX_WAIT_TIMEOUT_MS));
}
