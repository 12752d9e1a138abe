// SPDX-License-Identifier: MIT
#ifndef MORVIKCRYPTTESTING_H
#define MORVIKCRYPTTESTING_H

// Test seam: pins the random byte of every later enciphering (0..255) so that
// a test can compare whole enciphered forms with bytes it computed itself; a
// negative value returns to the random generator. Compiled only into
// pelrix_crypto_testseams, which tests link; the programs never have it.
void setMorvikCryptRandomByteForTesting(int value);

#endif // MORVIKCRYPTTESTING_H
