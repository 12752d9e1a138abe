// SPDX-License-Identifier: MIT
#ifndef GLOBALFCN_H
#define GLOBALFCN_H

#include <QObject>
#include <QString>

#include <memory>
#include <string>

// The application's general utility object: the private-mode property, the
// built-in client credentials, the start-up registration and folder helpers
// (fixed paths or nothing on this platform), the lookup of the local
// database's INI file, and the request ids.
class GlobalFcn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPrivateModeEnabled READ isPrivateModeEnabled WRITE setIsPrivateModeEnabled
                   NOTIFY isPrivateModeEnabledChanged)

public:
    explicit GlobalFcn(QObject *parent = nullptr);
    ~GlobalFcn() override;

    // Empty here: there is no vendor folder on this platform.
    std::string getMorvikPath();
    QString getAppFolderName();
    QString getAppName();
    // The name, without the folder, of the first INI file in dirPath (by
    // name, ignoring case) whose top-level "Name" is "PelrixAppLocalDatabase";
    // empty if there is none.
    static QString getIniDatabaseFileName(const QString &dirPath);

    // A new id for a request of the given type code: a process-wide counter
    // followed by the code written with two digits.
    static int generateRequestID(int type);
    // The type code carried in the last two decimal digits of an id.
    static int getStreamTypeFromRequestID(int requestID);

signals:
    void isPrivateModeEnabledChanged();
    // No operation emits these on this platform.
    void checkRunAtStartupFinished(bool sIsSuccess, bool sRunAtStartup);
    void removeRunAtStartupFinished(bool sIsSuccess);
    void setRunAtStartupFinished(bool sIsSuccess);

public slots:
    QString clientID();
    QString secretID();
    bool isPrivateModeEnabled();
    void setIsPrivateModeEnabled(bool isEnabled);
    // Whether the old data folder exists. Its name is a whole relative file
    // name here (backslashes are ordinary characters), looked up in the
    // current working directory.
    bool isV1DataExisting();
    // Start-up registration does not exist here: each only logs its call.
    void checkRunAtStartup();
    void removeRunAtStartup();
    void setRunAtStartup();
    static QString windowsStartUpShortcutPathByInstaller();
    static QString windowsStartUpShortcutPathByApp();
    // Nothing to load on this platform.
    void loadLauncherOldSharedPreferences(const QString &path);

private:
    Q_DISABLE_COPY(GlobalFcn)

    // A slot for a shared object; nothing fills or hands it out.
    static std::shared_ptr<GlobalFcn> mInstance;

    bool mIsPrivateModeEnabled = false;
};

#endif // GLOBALFCN_H
