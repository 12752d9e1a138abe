#ifndef PELRIXTOOL_H
#define PELRIXTOOL_H

#include "builtprogram.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// What the tests that run the built tool share: its names and the lines it
// prints when the service fails it.
namespace PelrixTool {

inline const QString Tool = QStringLiteral("pelrixaccess");
// The same tool with a short wait bound (shortwaitmain.cpp), for runs that
// would otherwise wait for the full default bound.
inline const QString ShortWaitTool = QStringLiteral("pelrixaccess-shortwait");

inline const QByteArray CannotConnect = "Error: Cannot connect to Pelrix service.\n";
inline const QByteArray NoAnswer = "Error: No answer from Pelrix service.\n";

// Checks what every run shares, whatever the service did: a normal end with
// status 0 and nothing on standard error. Failures go to the running test;
// the caller returns when QTest::currentTestFailed().
void verifyQuietEnd(const BuiltProgram::Result &run);
void verifyQuietEnd(QProcess &process);

} // namespace PelrixTool

#endif // PELRIXTOOL_H
