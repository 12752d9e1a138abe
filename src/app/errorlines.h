// SPDX-License-Identifier: MIT
#ifndef ERRORLINES_H
#define ERRORLINES_H

#include <QLatin1StringView>

// The lines a run prints when the service fails it, for the code that ends
// the run and the tests that check it.
namespace ErrorLines {

// The service could not be reached, ended the connection before it answered,
// or stopped reading what the tool sent.
constexpr QLatin1StringView CannotConnect("Error: Cannot connect to Pelrix service.");
// The answer did not come within the wait bound or the ceiling.
constexpr QLatin1StringView NoAnswer("Error: No answer from Pelrix service.");
// A message of the service was larger than the cap, or would cost more memory
// than a run may use.
constexpr QLatin1StringView TooLarge("Error: Answer from Pelrix service is too large.");

} // namespace ErrorLines

#endif // ERRORLINES_H
