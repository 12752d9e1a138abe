// SPDX-License-Identifier: MIT
#ifndef MESSAGECOST_H
#define MESSAGECOST_H

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// What a message of the service may cost a run, in one place: its count
// against the cap as its frames come, what the socket may hold of a frame in
// flight, the memory its parse would take, judged by one pass over its text
// before it is parsed (the framework's JSON parse can need fifty times the
// text's size for some shapes), and the cap that fits the room the process's
// limits leave.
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

// The address space and the data a run needs beyond what it has when it
// connects, to take an answer at the given cap.
qint64 roomNeeded(qint64 cap);

// The largest cap, at most the given one, whose answer fits the given room
// (in bytes of address space or data left under the process's limits; a
// negative room is none). None when the room would not even hold a
// connection that takes nothing: the framework does not check every
// allocation of its TLS, and a run there would sooner or later end by a
// signal.
std::optional<qint64> capForRoom(qint64 cap, qint64 room);

// What the process's limits of address space and data leave it now, the
// smaller of the two; none when neither is limited.
std::optional<qint64> processRoom();

// The UTF-8 bytes of one message counted against the cap, frame by frame.
class Intake
{
public:
    explicit Intake(qint64 cap = 0);

    qint64 cap() const { return mCap; }
    // Counts a frame of the message; false once the message is larger than
    // the cap. After the message's last frame the count starts anew.
    bool take(qint64 bytes, bool isLastFrame);
    // The message being received is dropped: the count starts anew.
    void restart() { mTaken = 0; }
    // What the socket may hold of the next frame: what is left of the cap,
    // and a margin, so that a frame a little over the cap still reaches the
    // count, and a longer one never becomes whole.
    qint64 frameLimit() const;

private:
    qint64 mCap;
    qint64 mTaken = 0;
};

} // namespace MessageCost

#endif // MESSAGECOST_H
