// SPDX-License-Identifier: MIT
#ifndef HELPTEXT_H
#define HELPTEXT_H

#include <QList>
#include <QString>
#include <QStringList>

// The parts of a program's --help text, as the framework's command-line
// parser lays it out, that the manual page and the completion must match.
class HelpText
{
public:
    struct Argument
    {
        QString name;
        QString description; // wrapped lines joined with single spaces
    };

    static HelpText parse(const QString &text);

    QString usage;           // the usage line without "Usage: " and the program path
    QStringList options;     // every option name with its dashes, in the order shown
    QList<Argument> arguments;
};

#endif // HELPTEXT_H
