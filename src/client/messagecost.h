// SPDX-License-Identifier: MIT
#ifndef MESSAGECOST_H
#define MESSAGECOST_H

#include <QByteArrayView>
#include <QtGlobal>

// What a message of the service costs in memory once it is taken: the
// framework's JSON parse of it can need fifty times its size for some shapes,
// so a message is judged by one pass over its text before it is parsed.
namespace MessageCost {

// The most a run may hold at once for messages under the given cap: ten times
// the cap plus 48 MiB.
qint64 budget(qint64 cap);

// An upper bound of the memory that parsing the UTF-8 text of a message
// takes, with the document it makes and one text of it converted for
// printing. Counted without parsing: every container, every element (a value
// or a key, each after one of [ { , : or at the start), every string with its
// bytes, and the largest string once or twice more.
qint64 parseCost(QByteArrayView utf8);

// Whether taking a message of this text stays within the budget of the cap,
// with every copy of its text a run holds while it is parsed.
bool fitsBudget(QByteArrayView utf8, qint64 cap);

} // namespace MessageCost

#endif // MESSAGECOST_H
