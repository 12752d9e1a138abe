#include "pelrixrequest.h"

#include "clientsecretinfo.h"

using namespace Qt::StringLiterals;

void PelrixRequest::attachClientSecret()
{
    params.insert(u"clientId"_s, ClientSecretInfo::clientID());
    params.insert(u"clientSecret"_s, ClientSecretInfo::secretID());
}
