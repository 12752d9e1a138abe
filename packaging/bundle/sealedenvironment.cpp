// SPDX-License-Identifier: MIT
// Linked into the device bundle's pelrixaccess alone (cmake/Bundle.cmake).
//
// The device may have a Qt and an OpenSSL of its own, and variables that point
// at them. The libraries come from the bundle all the same: the program's
// DT_RPATH comes before LD_LIBRARY_PATH. Plugins and OpenSSL's configuration
// and modules are found through variables instead, so before main runs the
// program sets them to the bundle's own: Qt then searches only the plugin
// folder that qt.conf names (and the program's folder), and OpenSSL reads the
// bundle's configuration and loads provider modules only from the bundle.
//
// Qt needs a UTF-8 locale and warns on standard error at every start when the
// environment gives none, as on a device without locale data. The bundle
// brings C.UTF-8 for that case alone; a locale the device has is kept.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <clocale>
#include <cstring>

#include <langinfo.h>

namespace {

bool environmentGivesUtf8()
{
    std::setlocale(LC_ALL, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_ALL, "C");
    return utf8;
}

bool sealEnvironment()
{
    qunsetenv("QT_PLUGIN_PATH");
    qunsetenv("QT_LOGGING_CONF");
    // <bundle>/tools/bin/pelrixaccess
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty()) {
        // The bundle's folder is unknown: an empty configuration and no
        // modules rather than the device's.
        qputenv("OPENSSL_CONF", "/dev/null");
        qputenv("OPENSSL_MODULES", "/dev/null");
        return false;
    }
    const QString bundle = QDir::cleanPath(QFileInfo(program).path() + QStringLiteral("/../.."));
    qputenv("OPENSSL_CONF", QFile::encodeName(bundle + QStringLiteral("/etc/ssl/openssl.cnf")));
    qputenv("OPENSSL_MODULES", QFile::encodeName(bundle + QStringLiteral("/lib/ossl-modules")));
    if (!environmentGivesUtf8()) {
        qputenv("LOCPATH", QFile::encodeName(bundle + QStringLiteral("/lib/locale")));
        qputenv("LC_ALL", "C.UTF-8");
    }
    return true;
}

[[maybe_unused]] const bool sealed = sealEnvironment();

} // namespace
