// SPDX-License-Identifier: MIT
#ifndef ANSWERRENDERING_H
#define ANSWERRENDERING_H

#include <QStringView>

#include <functional>

class QJsonObject;

// Receives a rendered text piece by piece, in order.
using TextSink = std::function<void(QStringView piece)>;

// How the service's own texts are shown. On a terminal a character that could
// steer it (C0 controls other than line feed and tab, DEL, C1 controls, bidi
// controls) is shown as U+FFFD, and so is a line feed inside an address or a
// list entry. Elsewhere the texts stay exactly as the service sent them.
enum class ServiceTextSafety { AsSent, ForTerminal };

// Writes the text printed for an answer of the service to a "remoteIp"
// request into sink, as it is rendered: the error's message, "<address>:
// <message>" for accept and deny, one address per line for list, the message
// for anything else. Missing or mistyped members read as empty texts. The
// line break that ends the printed result is not part of it.
void renderRemoteIpsAnswer(const QJsonObject &answer, ServiceTextSafety safety, const TextSink &sink);

// Writes into sink a text that may carry what the service sent, such as a log
// message, made safe as for a message of the service: its line breaks stay.
void renderServiceText(QStringView text, ServiceTextSafety safety, const TextSink &sink);

#endif // ANSWERRENDERING_H
