// SPDX-License-Identifier: MIT
#include "messagelog.h"

namespace {

MessageLog *current = nullptr;

} // namespace

MessageLog::MessageLog()
    : mPrevious(nullptr)
{
    Q_ASSERT(!current);
    current = this;
    mPrevious = qInstallMessageHandler(&MessageLog::handle);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(mPrevious);
    current = nullptr;
}

QList<MessageLog::Entry> MessageLog::entries() const
{
    return mEntries;
}

QStringList MessageLog::texts() const
{
    QStringList result;
    for (const Entry &entry : mEntries)
        result.append(entry.text);
    return result;
}

QStringList MessageLog::texts(QtMsgType type) const
{
    QStringList result;
    for (const Entry &entry : mEntries) {
        if (entry.type == type)
            result.append(entry.text);
    }
    return result;
}

void MessageLog::clear()
{
    mEntries.clear();
}

void MessageLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    current->mEntries.append(Entry{ type, text });
    if (type != QtDebugMsg && type != QtInfoMsg && current->mPrevious)
        current->mPrevious(type, context, text);
}
