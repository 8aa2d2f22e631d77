// Only the parts that stay inside a temporary folder: the log-on entry and the affinity.
#include "QtPrinters.h"

#include "ui/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <sched.h>

namespace sq {
namespace {

TEST(LinuxPlatform, LogonEntryIsWrittenAndRemovedInItsFolder)
{
    QTemporaryDir dir;
    LinuxPlatform platform(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/my apps/site$quill"));
    EXPECT_FALSE(platform.startsAtLogon());
    ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
    EXPECT_TRUE(platform.startsAtLogon());
    QFile f(platform.autostartFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/my apps/site\\\\$quill\" \"jhrw\"\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    ASSERT_TRUE(platform.setStartAtLogon(false, ""));
    EXPECT_FALSE(platform.startsAtLogon());
}

// Sets an environment variable (nullopt: removes it) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

QString readEntry(const LinuxPlatform& platform)
{
    QFile f(platform.autostartFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(LinuxPlatform, TheSessionsAutostartFolderIsUsedFromATemporaryHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnv setHome("HOME", home.path().toUtf8());
    {
        ScopedEnv config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("cfg")).toUtf8());
        LinuxPlatform platform(QString(), QStringLiteral("/usr/bin/sitequill"));
        EXPECT_EQ(platform.autostartFile(), home.filePath(QStringLiteral("cfg/autostart/sitequill.desktop")));
        ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
        EXPECT_TRUE(readEntry(platform).contains(QStringLiteral("\nExec=\"/usr/bin/sitequill\" \"jhrw\"\n")));
        ASSERT_TRUE(platform.setStartAtLogon(false, ""));
        EXPECT_FALSE(QFile::exists(platform.autostartFile()));
        EXPECT_TRUE(platform.setStartAtLogon(false, "")); // nothing left to remove is no failure
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    LinuxPlatform platform(QString(), QStringLiteral("/usr/bin/sitequill"));
    EXPECT_EQ(platform.autostartFile(), home.filePath(QStringLiteral(".config/autostart/sitequill.desktop")));
    ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
    EXPECT_TRUE(platform.startsAtLogon());
}

TEST(LinuxPlatform, ExecQuotesTheProgramPathAsDesktopEntriesRequire)
{
    // The file text: quote-level escapes for " ` $ \, %% for %, then the string escapes (\\ \n \t).
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/opt/a b/sq"), QStringLiteral("\"/opt/a b/sq\"")},
        {QStringLiteral("/opt/a\"b"), QStringLiteral("\"/opt/a\\\\\"b\"")},
        {QStringLiteral("/opt/a`b$c"), QStringLiteral("\"/opt/a\\\\`b\\\\$c\"")},
        {QStringLiteral("/opt/a\\b"), QStringLiteral("\"/opt/a\\\\\\\\b\"")},
        {QStringLiteral("/opt/100%/sq"), QStringLiteral("\"/opt/100%%/sq\"")},
        {QStringLiteral("/opt/a\nb\tc"), QStringLiteral("\"/opt/a\\nb\\tc\"")},
        {QStringLiteral("/opt/站群/sq"), QStringLiteral("\"/opt/站群/sq\"")},
    };
    for (const auto& [program, quoted] : cases) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir dir;
        LinuxPlatform platform(dir.filePath(QStringLiteral("autostart")), program);
        ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
        const QString entry = readEntry(platform);
        EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + quoted + QStringLiteral(" \"jhrw\"\n")))
            << entry.toStdString();
        EXPECT_EQ(entry.count(u'\n'), 5) << "one line per key";
    }
}

TEST(LinuxPlatform, AffinityIsOneProcessor)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    LinuxPlatform platform(QStringLiteral("/nonexistent"), QStringLiteral("x"));
    ASSERT_TRUE(platform.restrictToFirstProcessor());
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_EQ(CPU_COUNT(&after), 1);
    sched_setaffinity(0, sizeof(before), &before);  // the rest of the tests run as before
}

} // namespace
} // namespace sq
