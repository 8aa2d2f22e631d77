// Only the parts that stay inside a temporary folder: the log-on entry and the affinity.
#include "QtPrinters.h"

#include "ui/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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
