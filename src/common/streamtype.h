// SPDX-License-Identifier: MIT
#ifndef STREAMTYPE_H
#define STREAMTYPE_H

// Request type codes. A request id carries its code in its last two decimal
// digits, which is how an answer is routed back without a table of pending
// requests. Every code lies in 0..99.
enum StreamType : int {
    StreamService = 1,
    StreamEeg = 6,
    StreamMotion = 7,
    StreamDev = 8,
    StreamEq = 9,
    StreamRemoteIp = 20,
};

#endif // STREAMTYPE_H
