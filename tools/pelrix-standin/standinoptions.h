// SPDX-License-Identifier: MIT
#ifndef STANDINOPTIONS_H
#define STANDINOPTIONS_H

#include "pelrixsettings.h"

#include <QString>

// How the stand-in service is set up and how it misbehaves on purpose.
struct StandinOptions
{
    QString certificateFile;
    QString keyFile;

    // Where the service answers, and the credentials a request must carry
    // (nothing matches empty ones): this build's, or a settings file's.
    QString endpointPath = QStringLiteral(PELRIX_ENDPOINT_PATH);
    QString clientId;
    QString clientSecret;

    // Addresses in the allow-list from the start, for load tests.
    int preload = 0;
    // Requests carried out whatever credentials they carry, for benchmark
    // clients that do not hold the tool's.
    bool anyCredentials = false;

    // Misbehaviour, off by default.
    qint64 frameSize = 0;            // > 0: messages go out in frames of at most this many bytes, cut between characters
    bool warningFirst = false;       // a warning before every answer
    bool dataFirst = false;          // a data-stream message before every answer
    bool garbageFirst = false;       // a text that is not JSON before every answer
    bool answerTwice = false;        // every answer sent twice
    int typeCode = -1;               // 0..99: the answer's id ends in this code instead
    bool closeBeforeAnswer = false;  // the connection is closed instead of answering
    bool cutOffAnswer = false;       // the first half of the answer, then the connection is closed
    bool neverAnswer = false;        // requests are read and never answered
    qint64 hugeAnswer = 0;           // > 0: this many characters of padding in every answer
    bool stallHandshake = false;     // TCP connections accepted, TLS never completed
};

#endif // STANDINOPTIONS_H
