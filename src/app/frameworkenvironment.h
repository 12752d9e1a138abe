// SPDX-License-Identifier: MIT
#ifndef FRAMEWORKENVIRONMENT_H
#define FRAMEWORKENVIRONMENT_H

// The framework reads variables of its own from the environment: some turn a
// warning it handles into an abort (QT_FATAL_WARNINGS, QT_FATAL_CRITICALS),
// some write on standard error (QT_HASH_SEED), load other code
// (QT_PLUGIN_PATH) or change what is logged. None may change a run: this
// removes every variable whose name begins with "QT_", before the framework
// has read any, and then picks the framework's own event loop instead of
// GLib's, which writes its warnings (a failed poll) straight to standard
// error, past every message handler. QT_NO_GLIB is the framework's one switch
// for that. First thing in a run, before anything of the framework exists;
// the run starts no other process.
void ignoreFrameworkEnvironment();

#endif // FRAMEWORKENVIRONMENT_H
