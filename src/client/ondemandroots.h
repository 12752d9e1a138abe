// SPDX-License-Identifier: MIT
#ifndef ONDEMANDROOTS_H
#define ONDEMANDROOTS_H

// How the TLS back end finds the root certificate that verifies the service:
// looked up on demand in the system's hashed certificate folders, one file,
// or parsed from the whole store when the back end starts, some 300
// certificates on every run. The framework chooses on demand where it sees an
// OpenSSL hash entry in those folders; where it overlooks them this restores
// that choice. The verification itself is the framework's default either way.
namespace OnDemandRoots {

// Where one of the system's certificate folders holds an OpenSSL hash entry
// ("[0-9a-f]{8}.[0-9]", links followed), tells the TLS back end that roots may
// be looked up there on demand, and returns true; elsewhere changes nothing,
// and the back end loads the whole store as it would. Call it once at program
// start, before anything starts the back end (a socket, a TLS configuration):
// the back end makes its choice when it starts and keeps it.
bool enableWhereHashed();

} // namespace OnDemandRoots

#endif // ONDEMANDROOTS_H
