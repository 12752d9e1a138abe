// SPDX-License-Identifier: MIT
#include "clientsecretinfo.h"
#include "globalfcn.h"
#include "messagelog.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable, or unsets it for a null value, for the
// lifetime of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : mName(name)
        , mWasSet(qEnvironmentVariableIsSet(name))
        , mOldValue(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (mWasSet)
            qputenv(mName, mOldValue);
        else
            qunsetenv(mName);
    }

private:
    Q_DISABLE_COPY(ScopedEnvironment)

    const char *mName;
    bool mWasSet;
    QByteArray mOldValue;
};

// Signal spies on every signal of the object.
std::vector<std::unique_ptr<QSignalSpy>> spyOnAllSignals(GlobalFcn *object)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
    }
    return spies;
}

} // namespace

class tst_GlobalFcn : public QObject
{
    Q_OBJECT

private slots:
    void metaObjectMethods_data();
    void metaObjectMethods();
    void privateModeProperty();
    void privateModeChangesOnlyOnNewValues();
    void runAtStartupSlotsOnlyLog_data();
    void runAtStartupSlotsOnlyLog();
    void credentialSlots();
    void installerShortcutPath_data();
    void installerShortcutPath();
    void appShortcutPath();
    void fixedNamesAndPaths();
    void v1DataFolder();
    void iniDatabaseFileName_data();
    void iniDatabaseFileName();
    void iniDatabaseFileNameOfMissingFolder();
};

void tst_GlobalFcn::metaObjectMethods_data()
{
    QTest::addColumn<int>("index"); // position among the class's own methods
    QTest::addColumn<int>("methodType");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("returnType");
    QTest::addColumn<QList<QByteArray>>("parameterNames");

    const int signal = QMetaMethod::Signal;
    const int slot = QMetaMethod::Slot;
    QTest::newRow("signal isPrivateModeEnabledChanged")
            << 0 << signal << QByteArray("isPrivateModeEnabledChanged()") << QByteArray("void") << QList<QByteArray>();
    QTest::newRow("signal checkRunAtStartupFinished")
            << 1 << signal << QByteArray("checkRunAtStartupFinished(bool,bool)") << QByteArray("void")
            << QList<QByteArray>{"sIsSuccess", "sRunAtStartup"};
    QTest::newRow("signal removeRunAtStartupFinished")
            << 2 << signal << QByteArray("removeRunAtStartupFinished(bool)") << QByteArray("void")
            << QList<QByteArray>{"sIsSuccess"};
    QTest::newRow("signal setRunAtStartupFinished")
            << 3 << signal << QByteArray("setRunAtStartupFinished(bool)") << QByteArray("void")
            << QList<QByteArray>{"sIsSuccess"};
    QTest::newRow("slot clientID")
            << 4 << slot << QByteArray("clientID()") << QByteArray("QString") << QList<QByteArray>();
    QTest::newRow("slot secretID")
            << 5 << slot << QByteArray("secretID()") << QByteArray("QString") << QList<QByteArray>();
    QTest::newRow("slot isPrivateModeEnabled")
            << 6 << slot << QByteArray("isPrivateModeEnabled()") << QByteArray("bool") << QList<QByteArray>();
    QTest::newRow("slot setIsPrivateModeEnabled")
            << 7 << slot << QByteArray("setIsPrivateModeEnabled(bool)") << QByteArray("void")
            << QList<QByteArray>{"isEnabled"};
    QTest::newRow("slot isV1DataExisting")
            << 8 << slot << QByteArray("isV1DataExisting()") << QByteArray("bool") << QList<QByteArray>();
    QTest::newRow("slot checkRunAtStartup")
            << 9 << slot << QByteArray("checkRunAtStartup()") << QByteArray("void") << QList<QByteArray>();
    QTest::newRow("slot removeRunAtStartup")
            << 10 << slot << QByteArray("removeRunAtStartup()") << QByteArray("void") << QList<QByteArray>();
    QTest::newRow("slot setRunAtStartup")
            << 11 << slot << QByteArray("setRunAtStartup()") << QByteArray("void") << QList<QByteArray>();
    QTest::newRow("slot windowsStartUpShortcutPathByInstaller")
            << 12 << slot << QByteArray("windowsStartUpShortcutPathByInstaller()") << QByteArray("QString")
            << QList<QByteArray>();
    QTest::newRow("slot windowsStartUpShortcutPathByApp")
            << 13 << slot << QByteArray("windowsStartUpShortcutPathByApp()") << QByteArray("QString")
            << QList<QByteArray>();
    QTest::newRow("slot loadLauncherOldSharedPreferences")
            << 14 << slot << QByteArray("loadLauncherOldSharedPreferences(QString)") << QByteArray("void")
            << QList<QByteArray>{"path"};
}

// Hosts reach the object by name and by index: the methods, their order and
// their parameter names are part of its interface.
void tst_GlobalFcn::metaObjectMethods()
{
    QFETCH(int, index);
    QFETCH(int, methodType);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, returnType);
    QFETCH(QList<QByteArray>, parameterNames);

    const QMetaObject &meta = GlobalFcn::staticMetaObject;
    QCOMPARE(meta.className(), "GlobalFcn");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 15);

    const QMetaMethod method = meta.method(meta.methodOffset() + index);
    QCOMPARE(method.methodSignature(), signature);
    QCOMPARE(int(method.methodType()), methodType);
    QCOMPARE(method.access(), QMetaMethod::Public);
    QCOMPARE(QByteArray(method.typeName()), returnType);
    QCOMPARE(method.parameterNames(), parameterNames);
}

void tst_GlobalFcn::privateModeProperty()
{
    const QMetaObject &meta = GlobalFcn::staticMetaObject;
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 1);
    const QMetaProperty property = meta.property(meta.propertyOffset());
    QCOMPARE(property.name(), "isPrivateModeEnabled");
    QCOMPARE(property.metaType(), QMetaType::fromType<bool>());
    QVERIFY(property.isReadable());
    QVERIFY(property.isWritable());
    QVERIFY(property.isStored());
    QVERIFY(property.isDesignable());
    QVERIFY(property.isScriptable());
    QVERIFY(property.hasNotifySignal());
    QCOMPARE(property.notifySignal().methodSignature(), QByteArray("isPrivateModeEnabledChanged()"));
}

void tst_GlobalFcn::privateModeChangesOnlyOnNewValues()
{
    QObject parent;
    auto *object = new GlobalFcn(&parent);
    QCOMPARE(object->parent(), &parent);
    QSignalSpy changed(object, &GlobalFcn::isPrivateModeEnabledChanged);
    QList<bool> seenBySlot;
    connect(object, &GlobalFcn::isPrivateModeEnabledChanged, this,
            [object, &seenBySlot] { seenBySlot.append(object->isPrivateModeEnabled()); });

    QCOMPARE(object->isPrivateModeEnabled(), false);
    object->setIsPrivateModeEnabled(false);
    QCOMPARE(changed.count(), 0);

    object->setIsPrivateModeEnabled(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(seenBySlot, QList<bool>{true});
    object->setIsPrivateModeEnabled(true);
    QCOMPARE(changed.count(), 1);

    // Through the meta-object, by name: the same rules.
    QVERIFY(object->setProperty("isPrivateModeEnabled", true));
    QCOMPARE(changed.count(), 1);
    QVERIFY(object->setProperty("isPrivateModeEnabled", false));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(object->property("isPrivateModeEnabled"), QVariant(false));
    QVERIFY(QMetaObject::invokeMethod(object, "setIsPrivateModeEnabled", Q_ARG(bool, true)));
    QCOMPARE(changed.count(), 3);
    bool enabled = false;
    QVERIFY(QMetaObject::invokeMethod(object, "isPrivateModeEnabled", Q_RETURN_ARG(bool, enabled)));
    QVERIFY(enabled);
    QCOMPARE(seenBySlot, (QList<bool>{true, false, true}));

    // Each object has a flag of its own.
    QCOMPARE(GlobalFcn().isPrivateModeEnabled(), false);
}

void tst_GlobalFcn::runAtStartupSlotsOnlyLog_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("message");

    QTest::newRow("check") << QByteArray("checkRunAtStartup") << u"void GlobalFcn::checkRunAtStartup() 163"_s;
    QTest::newRow("remove") << QByteArray("removeRunAtStartup") << u"void GlobalFcn::removeRunAtStartup() 213"_s;
    QTest::newRow("set") << QByteArray("setRunAtStartup") << u"void GlobalFcn::setRunAtStartup() 237"_s;
}

void tst_GlobalFcn::runAtStartupSlotsOnlyLog()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, message);

    GlobalFcn object;
    const auto spies = spyOnAllSignals(&object);
    QCOMPARE(spies.size(), size_t(4));
    MessageLog log;
    QVERIFY(QMetaObject::invokeMethod(&object, slot.constData()));

    QCOMPARE(log.entries().size(), 1);
    QCOMPARE(log.entries().first().type, QtDebugMsg);
    QCOMPARE(log.entries().first().text, message);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QCOMPARE(object.isPrivateModeEnabled(), false);
}

// The plain values are compared without being printed on failure.
void tst_GlobalFcn::credentialSlots()
{
    GlobalFcn object;
    MessageLog log;
    QString clientId;
    QString secret;
    QVERIFY(QMetaObject::invokeMethod(&object, "clientID", Q_RETURN_ARG(QString, clientId)));
    QVERIFY(QMetaObject::invokeMethod(&object, "secretID", Q_RETURN_ARG(QString, secret)));

    QVERIFY2(!clientId.isEmpty() && clientId == ClientSecretInfo::clientID(), "clientID() differs");
    QVERIFY2(!secret.isEmpty() && secret == ClientSecretInfo::secretID(), "secretID() differs");
    QVERIFY2(object.clientID() == clientId && object.secretID() == secret, "a direct call differs");
    QVERIFY(log.entries().isEmpty());
}

void tst_GlobalFcn::installerShortcutPath_data()
{
    QTest::addColumn<QByteArray>("programData");
    QTest::addColumn<QString>("path");

    const QString suffix = u"/Microsoft/Windows/Start Menu/Programs/Startup/MORVIK Launcher.lnk"_s;
    QTest::newRow("unset") << QByteArray() << suffix;
    QTest::newRow("empty") << QByteArray("") << suffix;
    QTest::newRow("directory") << QByteArray("/srv/program data") << u"/srv/program data"_s + suffix;
    QTest::newRow("trailing slash kept") << QByteArray("/srv/") << u"/srv/"_s + suffix;
}

void tst_GlobalFcn::installerShortcutPath()
{
    QFETCH(QByteArray, programData);
    QFETCH(QString, path);

    const ScopedEnvironment environment("PROGRAMDATA", programData);
    QCOMPARE(GlobalFcn::windowsStartUpShortcutPathByInstaller(), path);
    GlobalFcn object;
    QString invoked;
    QVERIFY(QMetaObject::invokeMethod(&object, "windowsStartUpShortcutPathByInstaller",
                                      Q_RETURN_ARG(QString, invoked)));
    QCOMPARE(invoked, path);
}

void tst_GlobalFcn::appShortcutPath()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const ScopedEnvironment environment("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    const QString expected = dataHome.path() + u"/applications/Startup/MORVIK Launcher.lnk"_s;
    QCOMPARE(GlobalFcn::windowsStartUpShortcutPathByApp(), expected);
    // Nothing is created on the way.
    QVERIFY(QDir(dataHome.path()).isEmpty());
}

void tst_GlobalFcn::fixedNamesAndPaths()
{
    GlobalFcn object;
    MessageLog log;
    QCOMPARE(object.getAppName(), u"MorvikApp"_s);
    QCOMPARE(object.getAppFolderName(), u"MorvikApp"_s);
    QCOMPARE(object.getMorvikPath(), std::string());
    QVERIFY(QMetaObject::invokeMethod(&object, "loadLauncherOldSharedPreferences", Q_ARG(QString, u"/tmp"_s)));
    QVERIFY(log.entries().isEmpty());
}

void tst_GlobalFcn::v1DataFolder()
{
    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    const QString name = u"C:\\ProgramData\\Morvik\\UserData"_s;
    QCOMPARE(name.size(), 30);
    GlobalFcn object;
    QCOMPARE(object.isV1DataExisting(), false);

    // The same words as nested folders are not it.
    QVERIFY(QDir().mkpath(u"C:/ProgramData/Morvik/UserData"_s));
    QCOMPARE(object.isV1DataExisting(), false);

    // A file of that name is not a folder.
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(object.isV1DataExisting(), false);
    QVERIFY(file.remove());

    QVERIFY(QDir().mkdir(name));
    QCOMPARE(object.isV1DataExisting(), true);
    bool invoked = false;
    QVERIFY(QMetaObject::invokeMethod(&object, "isV1DataExisting", Q_RETURN_ARG(bool, invoked)));
    QVERIFY(invoked);

    // Relative to the current working directory.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(object.isV1DataExisting(), QFileInfo(previous + u'/' + name).isDir());
}

void tst_GlobalFcn::iniDatabaseFileName_data()
{
    // Entries: "name=contents" for a file, "name/" for a folder.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("found");

    const QString match = u"Name=PelrixAppLocalDatabase"_s;
    QTest::newRow("empty folder") << QStringList() << QString();
    QTest::newRow("one match") << QStringList{u"local.ini="_s + match} << u"local.ini"_s;
    QTest::newRow("order ignores case") << QStringList{u"B.ini="_s + match, u"a.ini="_s + match} << u"a.ini"_s;
    QTest::newRow("first match wins")
        << QStringList{u"c.ini="_s + match, u"D.ini=Name=Other"_s, u"b.ini="_s + match} << u"b.ini"_s;
    QTest::newRow("pattern ignores case") << QStringList{u"x.INI="_s + match} << u"x.INI"_s;
    QTest::newRow("value is case-sensitive")
        << QStringList{u"a.ini=Name=pelrixapplocaldatabase"_s, u"b.ini=Name=PELRIXAPPLOCALDATABASE"_s} << QString();
    QTest::newRow("passes over the wrong value")
        << QStringList{u"a.ini=Name=pelrixapplocaldatabase"_s, u"b.ini="_s + match} << u"b.ini"_s;
    QTest::newRow("key in a group is not top level")
        << QStringList{u"a.ini=[Database]\nName=PelrixAppLocalDatabase"_s} << QString();
    QTest::newRow("General group is the top level")
        << QStringList{u"a.ini=[General]\nName=PelrixAppLocalDatabase"_s} << u"a.ini"_s;
    QTest::newRow("no Name key") << QStringList{u"a.ini=Other=PelrixAppLocalDatabase"_s} << QString();
    QTest::newRow("hidden file skipped")
        << QStringList{u".a.ini="_s + match, u"z.ini="_s + match} << u"z.ini"_s;
    QTest::newRow("folder skipped") << QStringList{u"d.ini/"_s, u"e.ini="_s + match} << u"e.ini"_s;
    QTest::newRow("other extensions skipped")
        << QStringList{u"a.ini.bak="_s + match, u"a.txt="_s + match, u"aini="_s + match} << QString();
    QTest::newRow("files in subfolders not looked at")
        << QStringList{u"sub/"_s, u"sub/a.ini="_s + match} << QString();
}

void tst_GlobalFcn::iniDatabaseFileName()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
            continue;
        }
        const qsizetype split = entry.indexOf(u'=');
        QFile file(dir.filePath(entry.left(split)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.mid(split + 1).toUtf8() + '\n');
    }

    QCOMPARE(GlobalFcn::getIniDatabaseFileName(dir.path()), found);
}

void tst_GlobalFcn::iniDatabaseFileNameOfMissingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(GlobalFcn::getIniDatabaseFileName(dir.filePath(u"missing"_s)), QString());
}

QTEST_GUILESS_MAIN(tst_GlobalFcn)

#include "tst_globalfcn.moc"
