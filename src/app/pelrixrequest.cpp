// SPDX-License-Identifier: MIT
#include "pelrixrequest.h"

#include "clientsecretinfo.h"
#include "secretwipe.h"

using namespace Qt::StringLiterals;

void PelrixRequest::attachClientSecret()
{
    QString clientId = ClientSecretInfo::clientID();
    QString clientSecret = ClientSecretInfo::secretID();
    // params keeps copies of its own; the deciphered texts go at once.
    params.insert(u"clientId"_s, clientId);
    params.insert(u"clientSecret"_s, clientSecret);
    wipeSecret(clientId);
    wipeSecret(clientSecret);
}
