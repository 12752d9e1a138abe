// SPDX-License-Identifier: MIT
#include "clientsecretinfo.h"

#include "pelrixsettings.h"
#include "morvikcrypt.h"

namespace {

constexpr unsigned long long ClientIdKey = PELRIX_CLIENT_ID_KEY;
constexpr unsigned long long ClientSecretKey = PELRIX_CLIENT_SECRET_KEY;
static_assert(ClientIdKey != ClientSecretKey,
              "PELRIX_CLIENT_ID_KEY and PELRIX_CLIENT_SECRET_KEY must differ");

const QString __cID__ = QString::fromUtf8(PELRIX_CLIENT_ID_TEXT);
const QString __cSID__ = QString::fromUtf8(PELRIX_CLIENT_SECRET_TEXT);

QString decipher(unsigned long long key, const QString &text)
{
    // The modes only govern enciphering; deciphering follows the text's flags.
    MorvikCrypt crypt(key);
    crypt.setCompressionMode(MorvikCrypt::CompressAlways);
    crypt.setIntegrityMode(MorvikCrypt::IntegritySha1);
    return crypt.decryptToString(text);
}

} // namespace

QString ClientSecretInfo::clientID()
{
    return decipher(ClientIdKey, __cID__);
}

QString ClientSecretInfo::secretID()
{
    return decipher(ClientSecretKey, __cSID__);
}
