#include "morvikwebsocketclient.h"
#include "pelrixaccessapp.h"

// The tool with the short wait bound and a small answer cap, so that runs
// against services that send too much end in moments, under emulation too.
int main(int argc, char **argv)
{
    MorvikWebsocketClient::instance()->setMaxAnswerBytes(PELRIX_SMALL_CAP_BYTES);
    return runPelrixAccess(argc, argv, std::chrono::milliseconds(PELRIX_SHORT_WAIT_MS));
}
