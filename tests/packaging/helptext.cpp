// SPDX-License-Identifier: MIT
#include "helptext.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

HelpText HelpText::parse(const QString &text)
{
    static const QRegularExpression optionLine(u"^  (-\\S.*?)(?:\\s{2,}.*)?$"_s);
    static const QRegularExpression argumentLine(u"^  (\\S+)\\s+(.*)$"_s);
    static const QRegularExpression continuationLine(u"^\\s{3,}(\\S.*)$"_s);

    enum class Block { None, Options, Arguments };
    HelpText help;
    Block block = Block::None;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u"Usage: "_s)) {
            help.usage = line.section(u' ', 2);
        } else if (line == u"Options:"_s) {
            block = Block::Options;
        } else if (line == u"Arguments:"_s) {
            block = Block::Arguments;
        } else if (line.trimmed().isEmpty()) {
            block = Block::None;
        } else if (block == Block::Options) {
            const QRegularExpressionMatch match = optionLine.match(line);
            if (!match.hasMatch())
                continue; // a wrapped description line
            // "-h, --help" or "--name <value>": the names without value names.
            for (const QString &name : match.captured(1).split(u", "_s))
                help.options << name.section(u' ', 0, 0);
        } else if (block == Block::Arguments) {
            if (const QRegularExpressionMatch more = continuationLine.match(line);
                more.hasMatch() && !help.arguments.isEmpty()) {
                help.arguments.last().description += u' ' + more.captured(1);
            } else if (const QRegularExpressionMatch match = argumentLine.match(line);
                       match.hasMatch()) {
                help.arguments.append({match.captured(1), match.captured(2)});
            }
        }
    }
    return help;
}
