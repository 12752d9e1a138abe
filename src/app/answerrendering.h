#ifndef ANSWERRENDERING_H
#define ANSWERRENDERING_H

class QJsonObject;
class QString;

// The text printed for an answer of the service to a "remoteIp" request: the
// error's message, "<address>: <message>" for accept and deny, one address per
// line for list, the message for anything else. Missing or mistyped members
// read as empty texts.
QString renderRemoteIpsAnswer(const QJsonObject &answer);

#endif // ANSWERRENDERING_H
