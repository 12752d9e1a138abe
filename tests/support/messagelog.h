// SPDX-License-Identifier: MIT
#ifndef MESSAGELOG_H
#define MESSAGELOG_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the texts written to the message log while it exists, so tests can
// compare them. Warnings and worse still reach the test output as well.
class MessageLog
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    MessageLog();
    ~MessageLog();

    QList<Entry> entries() const;
    // The texts of all entries, or of one level only.
    QStringList texts() const;
    QStringList texts(QtMsgType type) const;
    void clear();

private:
    Q_DISABLE_COPY(MessageLog)

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QList<Entry> mEntries;
    QtMessageHandler mPrevious;
};

#endif // MESSAGELOG_H
