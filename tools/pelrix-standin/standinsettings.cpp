// SPDX-License-Identifier: MIT
#include "standinsettings.h"

#include "morvikcrypt.h"
#include "pelrixsettings.h"
#include "standinoptions.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString AccessCode = u"PELRIX_ACCESS_CODE"_s;
const QString ClientIdKey = u"PELRIX_CLIENT_ID_KEY"_s;
const QString ClientIdText = u"PELRIX_CLIENT_ID_TEXT"_s;
const QString ClientSecretKey = u"PELRIX_CLIENT_SECRET_KEY"_s;
const QString ClientSecretText = u"PELRIX_CLIENT_SECRET_TEXT"_s;

// A key as the build takes it: decimal or 0x-hexadecimal, 64 bits.
bool readKey(const QString &text, unsigned long long &key)
{
    static const QRegularExpression decimal(u"^[0-9]+$"_s);
    static const QRegularExpression hexadecimal(u"^0[xX]([0-9a-fA-F]+)$"_s);
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        key = text.toULongLong(&ok, 10);
    } else if (const QRegularExpressionMatch match = hexadecimal.match(text); match.hasMatch()) {
        key = match.captured(1).toULongLong(&ok, 16);
    }
    return ok;
}

} // namespace

namespace StandinSettings {

QString read(const QString &fileName, StandinOptions &options)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return u"cannot read the settings file %1"_s.arg(fileName);

    // This build's own values, for what the file leaves out.
    QHash<QString, QString> values{
        { AccessCode, QString::fromLatin1(PELRIX_ACCESS_CODE) },
        { ClientIdKey, QString::number(PELRIX_CLIENT_ID_KEY) },
        { ClientIdText, QString::fromLatin1(PELRIX_CLIENT_ID_TEXT) },
        { ClientSecretKey, QString::number(PELRIX_CLIENT_SECRET_KEY) },
        { ClientSecretText, QString::fromLatin1(PELRIX_CLIENT_SECRET_TEXT) },
    };
    static const QRegularExpression setLine(uR"re(^\s*set\s*\(\s*(\w+)\s+(?:"([^"\\]*)"|([^\s"()\\]+)))re"_s);
    // As in CMake's cache, the first value given for a name holds.
    QSet<QString> given;
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = setLine.match(QString::fromUtf8(file.readLine()));
        const QString name = match.captured(1);
        if (match.hasMatch() && values.contains(name) && !given.contains(name)) {
            values[name] = match.hasCaptured(2) ? match.captured(2) : match.captured(3);
            given.insert(name);
        }
    }

    QString plain[2];
    const QString names[2][2] = { { ClientIdKey, ClientIdText }, { ClientSecretKey, ClientSecretText } };
    for (int i = 0; i < 2; ++i) {
        const QString &keyName = names[i][0];
        const QString &textName = names[i][1];
        unsigned long long key = 0;
        if (!readKey(values.value(keyName), key))
            return u"%1: %2 must be an unsigned 64-bit number, decimal or 0x-hexadecimal"_s.arg(fileName, keyName);
        MorvikCrypt crypt(key);
        plain[i] = crypt.decryptToString(values.value(textName));
        if (crypt.lastError() != MorvikCrypt::CipherOk || plain[i].isEmpty())
            return u"%1: %2 does not decipher under %3"_s.arg(fileName, textName, keyName);
    }

    options.endpointPath = QLatin1StringView(PELRIX_ENDPOINT_PREFIX) + values.value(AccessCode);
    options.clientId = plain[0];
    options.clientSecret = plain[1];
    return QString();
}

} // namespace StandinSettings
