// SPDX-License-Identifier: MIT
#ifndef PELRIXTOOL_H
#define PELRIXTOOL_H

#include "builtprogram.h"
#include "errorlines.h"
#include "exitstatus.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the tests that run the built tool share: its names, its port, a
// request with its answer, and the lines it prints when the service fails it.
namespace PelrixTool {

// The port the tool connects to, on localhost.
constexpr quint16 Port = 6868;

inline const QString Tool = QStringLiteral("pelrixaccess");
// Copies of the tool (pelrix_add_tool_copy in tests/CMakeLists.txt), for runs
// that would otherwise wait for the full default bound: one with a short wait
// bound, and one for the load tests with a briefer bound and a small cap.
inline const QString ShortWaitTool = QStringLiteral("pelrixaccess-shortwait");
constexpr qint64 ShortWaitMs = PELRIX_TEST_SHORT_WAIT_MS;
inline const QString SmallCapTool = QStringLiteral("pelrixaccess-smallcap");
constexpr qint64 SmallCapWaitMs = PELRIX_TEST_BRIEF_WAIT_MS;
constexpr qint64 SmallCap = PELRIX_TEST_SMALL_CAP_BYTES;

// A request, the answer to it as a service sends it to the first request of
// a run, and what the tool prints for that answer.
inline const QStringList AcceptCommand = { QStringLiteral("ip"), QStringLiteral("accept"), QStringLiteral("192.0.2.10") };
inline const QByteArray AcceptAnswer =
    R"({"id":120,"jsonrpc":"2.0","result":{"command":"accept","ipAddress":"192.0.2.10","message":"Address accepted"}})";
inline const QByteArray AcceptedLine = "192.0.2.10: Address accepted\n";
// The same answer with a member "padding" that makes it the given size.
QByteArray paddedAcceptAnswer(qsizetype size);

// The error lines (errorlines.h) as the tool prints them.
inline const QByteArray CannotConnect = QByteArray(ErrorLines::CannotConnect.data()) + '\n';
inline const QByteArray NoAnswer = QByteArray(ErrorLines::NoAnswer.data()) + '\n';
inline const QByteArray TooLarge = QByteArray(ErrorLines::TooLarge.data()) + '\n';

// Checks what every run shares, whatever the service did: a normal end with
// status Success and nothing on standard error. Failures go to the running
// test; the caller returns when QTest::currentTestFailed().
void verifyQuietEnd(const BuiltProgram::Result &run);
void verifyQuietEnd(QProcess &process);

} // namespace PelrixTool

#endif // PELRIXTOOL_H
