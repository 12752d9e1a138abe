// SPDX-License-Identifier: MIT
#include "morvikwebsocketclient.h"
#include "pelrixaccessapp.h"

// The tool with the wait bound of a test copy and, for some copies, a smaller
// answer cap (pelrix_add_tool_copy), so that runs which end only at a bound or
// at the cap end in moments, under emulation too.
int main(int argc, char **argv)
{
#ifdef PELRIX_COPY_CAP_BYTES
    MorvikWebsocketClient::instance()->setMaxAnswerBytes(PELRIX_COPY_CAP_BYTES);
#endif
    return runPelrixAccess(argc, argv, std::chrono::milliseconds(PELRIX_COPY_WAIT_MS));
}
