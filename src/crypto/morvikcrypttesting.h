#ifndef MORVIKCRYPTTESTING_H
#define MORVIKCRYPTTESTING_H

// Test seam: pins the random byte of every later enciphering (0..255) so that
// a test can compare whole enciphered forms with bytes it computed itself; a
// negative value returns to the random generator. Nothing but tests includes
// this header.
void setMorvikCryptRandomByteForTesting(int value);

#endif // MORVIKCRYPTTESTING_H
