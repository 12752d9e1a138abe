// SPDX-License-Identifier: MIT
#ifndef MANPAGE_H
#define MANPAGE_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A manual page written with the man macros, read back as plain text: its
// title fields, and each section's text and tagged paragraphs (.TP).
class ManPage
{
public:
    struct Entry
    {
        QString tag;
        QString text;
    };

    // An empty page (no title fields) when the file cannot be read.
    static ManPage read(const QString &path);
    static ManPage parse(const QString &roff);

    QStringList titleFields() const { return mTitleFields; }
    // The untagged running text of a section, lines joined with spaces.
    QString sectionText(const QString &section) const;
    QList<Entry> entries(const QString &section) const;

private:
    QStringList mTitleFields;
    QMap<QString, QStringList> mSections; // roff lines of each section
};

#endif // MANPAGE_H
