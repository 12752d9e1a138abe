// SPDX-License-Identifier: MIT
#ifndef FRAMEWORKENVIRONMENT_H
#define FRAMEWORKENVIRONMENT_H

// The framework reads variables of its own from the environment: some turn a
// warning it handles into an abort (QT_FATAL_WARNINGS, QT_FATAL_CRITICALS),
// some load other code (QT_PLUGIN_PATH) or change what is logged and where.
// None may change a run: this removes every variable whose name begins with
// "QT_" before the framework reads them (QT_HASH_SEED alone it reads as it
// loads, before main). Then it picks the framework's own event loop instead
// of GLib's, whose warnings (a failed poll) GLib's own variables can turn
// into an abort (G_DEBUG=fatal-warnings); QT_NO_GLIB is the framework's one
// switch for that. First thing in a run, before anything of the framework
// exists; the run starts no other process.
void ignoreFrameworkEnvironment();

#endif // FRAMEWORKENVIRONMENT_H
