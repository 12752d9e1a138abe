// SPDX-License-Identifier: MIT
#include "manpage.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The roff escapes the pages use, turned into the characters they print.
QString unescape(QString text)
{
    static const QRegularExpression fontChange(u"\\\\f[BIRP]"_s);
    text.remove(fontChange);
    text.remove(u"\\%"_s);
    text.remove(u"\\&"_s);
    text.replace(u"\\(dq"_s, u"\""_s);
    text.replace(u"\\-"_s, u"-"_s);
    text.replace(u"\\ "_s, u" "_s);
    text.replace(u"\\e"_s, u"\\"_s);
    return text;
}

// Splits a macro's arguments: blanks separate them, double quotes group them
// and an escaped blank belongs to its argument.
QStringList macroArguments(const QString &text)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            inArgument = true;
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == u' ' && !quoted) {
            if (inArgument)
                arguments << unescape(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << unescape(current);
    return arguments;
}

// The printed text of one roff line, or a null text for a line that only
// lays out (.PP, .TP, .RS, ...).
QString plainLine(const QString &line)
{
    if (!line.startsWith(u'.'))
        return unescape(line);
    const QString macro = line.mid(1).section(u' ', 0, 0);
    const QStringList arguments = macroArguments(line.section(u' ', 1));
    if (macro == u"B"_s || macro == u"I"_s || macro == u"R"_s)
        return arguments.join(u' ');
    static const QStringList alternating{u"BR"_s, u"BI"_s, u"IB"_s, u"IR"_s, u"RB"_s, u"RI"_s};
    if (alternating.contains(macro))
        return arguments.join(QString());
    return QString();
}

} // namespace

ManPage ManPage::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ManPage();
    return parse(QString::fromUtf8(file.readAll()));
}

ManPage ManPage::parse(const QString &roff)
{
    ManPage page;
    QString section;
    for (const QString &line : roff.split(u'\n')) {
        if (line.startsWith(u".TH "_s))
            page.mTitleFields = macroArguments(line.mid(4));
        else if (line.startsWith(u".SH "_s))
            section = macroArguments(line.mid(4)).join(u' ');
        else if (!section.isEmpty())
            page.mSections[section] << line;
    }
    return page;
}

QString ManPage::sectionText(const QString &section) const
{
    QStringList text;
    bool inTag = false;
    for (const QString &line : mSections.value(section)) {
        if (line == u".TP"_s) {
            inTag = true;
        } else if (line == u".PP"_s || line.startsWith(u".SH"_s)) {
            inTag = false;
        } else if (!inTag) {
            if (const QString plain = plainLine(line); !plain.isNull())
                text << plain;
        }
    }
    return text.join(u' ');
}

QList<ManPage::Entry> ManPage::entries(const QString &section) const
{
    QList<Entry> entries;
    bool tagNext = false;
    bool inEntry = false;
    for (const QString &line : mSections.value(section)) {
        if (line == u".TP"_s) {
            tagNext = true;
            inEntry = true;
            continue;
        }
        const QString plain = plainLine(line);
        if (plain.isNull()) {
            inEntry = false; // a paragraph or layout macro ends the entry
        } else if (tagNext) {
            entries.append({plain, QString()});
            tagNext = false;
        } else if (inEntry) {
            Entry &entry = entries.last();
            entry.text += entry.text.isEmpty() ? plain : u' ' + plain;
        }
    }
    return entries;
}
