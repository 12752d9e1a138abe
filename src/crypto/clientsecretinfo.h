// SPDX-License-Identifier: MIT
#ifndef CLIENTSECRETINFO_H
#define CLIENTSECRETINFO_H

#include <QString>

// The client id and client secret that identify this application to the
// service. Both are built in enciphered, each under a key of its own, and are
// deciphered anew on every call; nothing is cached.
class ClientSecretInfo
{
public:
    // The plain client id, or an empty text if the built-in text does not
    // decipher under its key.
    static QString clientID();
    // The plain client secret, or an empty text likewise.
    static QString secretID();
};

#endif // CLIENTSECRETINFO_H
