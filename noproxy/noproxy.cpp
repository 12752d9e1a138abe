// SPDX-License-Identifier: MIT
// pelrixaccess's own libproxy.so.1 (noproxy/CMakeLists.txt), in place of the
// system's.
//
// Qt Network needs libproxy to start, and Debian 13's libproxy needs some 30
// more libraries (curl, GnuTLS, GIO, LDAP, SSH and more), which the loader
// maps and relocates on every start of the tool. Qt asks libproxy only for
// the system's proxy configuration, which the tool never uses: its socket is
// set to no proxy. Should anything ask, the answer is the one libproxy gives
// where no proxy is configured: connect directly.

#include <cstdlib>
#include <cstring>

extern "C" {

struct pxProxyFactory;

pxProxyFactory *px_proxy_factory_new()
{
    // Never dereferenced: any address other than null.
    static char factory;
    return reinterpret_cast<pxProxyFactory *>(&factory);
}

// A list the caller frees with free(), each entry and the list itself.
char **px_proxy_factory_get_proxies(pxProxyFactory *, const char *)
{
    auto **proxies = static_cast<char **>(std::calloc(2, sizeof(char *)));
    if (proxies && !(proxies[0] = strdup("direct://"))) {
        std::free(proxies);
        return nullptr;
    }
    return proxies;
}

void px_proxy_factory_free_proxies(char **proxies)
{
    if (!proxies)
        return;
    for (char **proxy = proxies; *proxy; ++proxy)
        std::free(*proxy);
    std::free(proxies);
}

void px_proxy_factory_free(pxProxyFactory *)
{
}

} // extern "C"
