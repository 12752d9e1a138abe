// SPDX-License-Identifier: MIT
#ifndef COMMANDPARSER_H
#define COMMANDPARSER_H

#include "pelrixrequest.h"

class QCoreApplication;

// Reads the command line into the request of the run. Help, version and
// refused command lines end the process inside parse().
class CommandParser
{
public:
    void parse(QCoreApplication &app);

    PelrixRequest request;
    bool isVerbose = false;
};

#endif // COMMANDPARSER_H
