// SPDX-License-Identifier: MIT
#ifndef EXITSTATUS_H
#define EXITSTATUS_H

// The exit statuses of a run, for the code that ends it and the tests that
// check it.
namespace ExitStatus {

// Help, version, and every run that reaches the end of its event loop,
// whatever the service answered.
constexpr int Success = 0;
// An unknown option, fewer than two words, or a first word other than "ip".
constexpr int BadCommandLine = 1;
// "accept" or "deny" without an address.
constexpr int MissingAddress = 2;
// Standard output could not take what the run wrote.
constexpr int OutputFailed = 3;

} // namespace ExitStatus

#endif // EXITSTATUS_H
