// Only the parts that stay inside a temporary folder: the log-on entries and the affinity.
#include "QtPrinters.h"

#include "ui/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <sched.h>

namespace sq {
namespace {

// Reads the platform's autostart entry as UTF-8 text; a missing or unreadable file gives an empty
// string, so the contains() checks on it fail instead of throwing.
QString readEntry(const LinuxPlatform& platform)
{
    QFile f(platform.autostartFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program path holds a space and a dollar sign, and the run directory holds a space. The Exec
// line must therefore quote both paths and escape the dollar with a backslash, which the file's
// string escaping then doubles. The run directory follows --dir and the argument comes last.
TEST(LinuxPlatform, LogonEntryStartsTheProgramOnItsRunDirectory)
{
    QTemporaryDir dir;
    const QString autostart = dir.filePath(QStringLiteral("autostart"));
    LinuxPlatform platform(autostart, QStringLiteral("/opt/my apps/site$quill"), QStringLiteral("/srv/sites b"));
    EXPECT_FALSE(platform.startsAtLogon());
    ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
    EXPECT_TRUE(platform.startsAtLogon());
    const QString entry = readEntry(platform);
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(
        entry.contains(QStringLiteral("\nExec=\"/opt/my apps/site\\\\$quill\" --dir \"/srv/sites b\" \"jhrw\"\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Korvel·Sitequill (/srv/sites b)\n"))) << entry.toStdString();
    // The file is named after the folder and lies in the given autostart folder.
    const QFileInfo file(platform.autostartFile());
    EXPECT_EQ(file.absolutePath(), QDir(autostart).absolutePath());
    // The name is a fixed prefix plus sixteen hex digits that depend on the run directory, so a
    // pattern checks its form instead of a fixed name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sitequill-[0-9a-f]{16}\\.desktop$")).match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
    // Switching off deletes the entry file itself, which leaves the autostart folder empty.
    ASSERT_TRUE(platform.setStartAtLogon(false, ""));
    EXPECT_FALSE(platform.startsAtLogon());
    EXPECT_TRUE(QDir(autostart).isEmpty());
}

// All four platforms share one autostart folder, so files must be told apart by run directory
// alone; aAgain is never switched on here.
TEST(LinuxPlatform, EveryRunDirectoryHasAnEntryOfItsOwn)
{
    QTemporaryDir dir;
    const QString autostart = dir.filePath(QStringLiteral("autostart"));
    const QString program = QStringLiteral("/usr/bin/sitequill");
    LinuxPlatform a(autostart, program, QStringLiteral("/srv/a"));
    LinuxPlatform b(autostart, program, QStringLiteral("/srv/b"));
    LinuxPlatform none(autostart, program);
    LinuxPlatform aAgain(autostart, program, QStringLiteral("/srv/x/../a/")); // the same folder, spelled otherwise
    for (LinuxPlatform* p : {&a, &b, &none})
        ASSERT_TRUE(p->setStartAtLogon(true, "jhrw"));
    // Three files: one each for /srv/a and /srv/b, and one for the platform without a run
    // directory.
    EXPECT_EQ(QDir(autostart).entryList(QDir::Files).size(), 3);
    // The run directory is normalised before the file is named, so "/srv/x/../a/" and "/srv/a"
    // lead to the same file.
    EXPECT_EQ(aAgain.autostartFile(), a.autostartFile());
    EXPECT_TRUE(readEntry(b).contains(QStringLiteral("\nExec=\"/usr/bin/sitequill\" --dir \"/srv/b\" \"jhrw\"\n")));
    // Without a run directory the entry passes none.
    EXPECT_TRUE(readEntry(none).contains(QStringLiteral("\nExec=\"/usr/bin/sitequill\" \"jhrw\"\n")));
    EXPECT_TRUE(readEntry(none).contains(QStringLiteral("\nName=Korvel·Sitequill\n")));

    // Taking one directory's entry away leaves the others.
    ASSERT_TRUE(aAgain.setStartAtLogon(false, ""));
    // Switching off through aAgain removed a's file, because both name the same one, while b and
    // none keep theirs.
    EXPECT_FALSE(a.startsAtLogon());
    EXPECT_TRUE(b.startsAtLogon());
    EXPECT_TRUE(none.startsAtLogon());
    ASSERT_TRUE(none.setStartAtLogon(false, ""));
    EXPECT_TRUE(b.startsAtLogon());
}

// Sets an environment variable (nullopt: removes it) for one scope.
class ScopedEnv {
public:
    // The old value is kept only when the variable is set, so the destructor can tell an unset
    // variable (restored by unsetting) from one that was set.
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

// HOME points into a temporary folder so the session's real autostart folder is never touched.
// With no autostart folder given, the platform uses XDG_CONFIG_HOME/autostart when that variable
// is set, else HOME/.config/autostart. Without a run directory the file is plainly
// sitequill.desktop.
TEST(LinuxPlatform, TheSessionsAutostartFolderIsUsedFromATemporaryHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnv setHome("HOME", home.path().toUtf8());
    {
        ScopedEnv config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("cfg")).toUtf8());
        LinuxPlatform platform(QString(), QStringLiteral("/usr/bin/sitequill"), QStringLiteral("/srv/a"));
        EXPECT_EQ(QFileInfo(platform.autostartFile()).absolutePath(), home.filePath(QStringLiteral("cfg/autostart")));
        ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
        EXPECT_TRUE(readEntry(platform).contains(QStringLiteral("\nExec=\"/usr/bin/sitequill\" --dir \"/srv/a\" \"jhrw\"\n")));
        ASSERT_TRUE(platform.setStartAtLogon(false, ""));
        EXPECT_FALSE(QFile::exists(platform.autostartFile()));
        EXPECT_TRUE(platform.setStartAtLogon(false, "")); // nothing left to remove is no failure
    }
    // The inner scope has already restored XDG_CONFIG_HOME; unsetting it here forces the fallback
    // to HOME/.config.
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    LinuxPlatform platform(QString(), QStringLiteral("/usr/bin/sitequill"));
    EXPECT_EQ(platform.autostartFile(), home.filePath(QStringLiteral(".config/autostart/sitequill.desktop")));
    ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
    EXPECT_TRUE(platform.startsAtLogon());
}

// Each path serves as both program and run directory, so one expected quoted form must appear
// twice in the Exec line. For example, /opt/a"b becomes /opt/a\"b at quote level, and string
// escaping then doubles the backslash to /opt/a\\"b in the file.
TEST(LinuxPlatform, ExecQuotesTheProgramAndTheRunDirectoryAsDesktopEntriesRequire)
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
    for (const auto& [path, quoted] : cases) {
        SCOPED_TRACE(path.toStdString());
        QTemporaryDir dir;
        // The same text as the program and as the run directory.
        LinuxPlatform platform(dir.filePath(QStringLiteral("autostart")), path, path);
        ASSERT_TRUE(platform.setStartAtLogon(true, "jhrw"));
        const QString entry = readEntry(platform);
        EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + quoted + QStringLiteral(" --dir ") + quoted +
                                   QStringLiteral(" \"jhrw\"\n")))
            << entry.toStdString();
        // Exactly five newlines shows that the newline and tab inside the path were written as
        // two-character escapes and broke no line of the entry.
        EXPECT_EQ(entry.count(u'\n'), 5) << "one line per key";
    }
}

// The process's CPU mask is saved first so the restriction can be undone at the end.
TEST(LinuxPlatform, AffinityIsOneProcessor)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    // Only the affinity is exercised, so the nonexistent autostart folder and the program name are
    // never used.
    LinuxPlatform platform(QStringLiteral("/nonexistent"), QStringLiteral("x"));
    ASSERT_TRUE(platform.restrictToFirstProcessor());
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_EQ(CPU_COUNT(&after), 1);
    sched_setaffinity(0, sizeof(before), &before);  // the rest of the tests run as before
}

} // namespace
} // namespace sq
