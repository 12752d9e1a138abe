// SPDX-License-Identifier: MIT
#include "globalfcn.h"

#include "clientsecretinfo.h"
#ifdef PELRIX_TEST_SEAMS
#include "requestidtesting.h"
#endif

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The largest counter whose ids still fit a signed 32-bit integer for every
// type code 0..99 (21474835 * 100 + 99 = 2147483599). Wrapping here keeps
// every id positive with its type code in the last two digits.
constexpr int MaxRequestIndex = 21474835;

int lastRequestIndex = 0;

} // namespace

#ifdef PELRIX_TEST_SEAMS
void setLastRequestIndexForTesting(int value)
{
    lastRequestIndex = value;
}
#endif

std::shared_ptr<GlobalFcn> GlobalFcn::mInstance;

GlobalFcn::GlobalFcn(QObject *parent)
    : QObject(parent)
{
}

GlobalFcn::~GlobalFcn() = default;

std::string GlobalFcn::getMorvikPath()
{
    return {};
}

QString GlobalFcn::getAppFolderName()
{
    return u"MorvikApp"_s;
}

QString GlobalFcn::getAppName()
{
    return u"MorvikApp"_s;
}

QString GlobalFcn::getIniDatabaseFileName(const QString &dirPath)
{
    const QStringList names =
        QDir(dirPath).entryList({u"*.ini"_s}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QSettings settings(dirPath + u'/' + name, QSettings::IniFormat);
        if (settings.value(u"Name"_s).toString() == u"PelrixAppLocalDatabase")
            return name;
    }
    return {};
}

QString GlobalFcn::clientID()
{
    return ClientSecretInfo::clientID();
}

QString GlobalFcn::secretID()
{
    return ClientSecretInfo::secretID();
}

bool GlobalFcn::isPrivateModeEnabled()
{
    return mIsPrivateModeEnabled;
}

void GlobalFcn::setIsPrivateModeEnabled(bool isEnabled)
{
    if (isEnabled == mIsPrivateModeEnabled)
        return;
    mIsPrivateModeEnabled = isEnabled;
    emit isPrivateModeEnabledChanged();
}

bool GlobalFcn::isV1DataExisting()
{
    return QFileInfo(u"C:\\ProgramData\\Morvik\\UserData"_s).isDir();
}

// Each line carries its fixed marker number after the signature.
void GlobalFcn::checkRunAtStartup()
{
    qDebug() << Q_FUNC_INFO << 163;
}

void GlobalFcn::removeRunAtStartup()
{
    qDebug() << Q_FUNC_INFO << 213;
}

void GlobalFcn::setRunAtStartup()
{
    qDebug() << Q_FUNC_INFO << 237;
}

QString GlobalFcn::windowsStartUpShortcutPathByInstaller()
{
    return qEnvironmentVariable("PROGRAMDATA") + u"/Microsoft/Windows/Start Menu/Programs/Startup/MORVIK Launcher.lnk"_s;
}

QString GlobalFcn::windowsStartUpShortcutPathByApp()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + u"/Startup/MORVIK Launcher.lnk"_s;
}

void GlobalFcn::loadLauncherOldSharedPreferences(const QString &)
{
}

int GlobalFcn::generateRequestID(int type)
{
    lastRequestIndex = lastRequestIndex < MaxRequestIndex ? lastRequestIndex + 1 : 1;

    QString typeText = QString::number(type);
    if (type <= 9)
        typeText.prepend(QLatin1Char('0'));
    return (QString::number(lastRequestIndex) + typeText).toInt();
}

int GlobalFcn::getStreamTypeFromRequestID(int requestID)
{
    const QString idText = QString::number(requestID);
    return (idText.size() > 2 ? idText.right(2) : idText).toInt();
}
