/*
 * Implements the Platform calls with desktop services. Start at log-on writes or removes a desktop
 * entry whose file name depends on the run directory. Power-off and revealing a file hand off to
 * systemctl and D-Bus. The processor restriction narrows the process's affinity to one CPU. The
 * constructor fills in empty arguments first, so autostartFile and setStartAtLogon always have a
 * folder and a program to work with. Every failure is reported only as a false return.
 */
#include "ui/LinuxPlatform.h"

#include "support/TextModel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <sched.h>

namespace sq {

namespace {

// The backslash escapes of a desktop entry's string values, so that any text stays on its line.
QString escapeEntryString(QString text)
{
    // The backslash is doubled first; doubling it after the others would also double the
    // backslashes they add. For example, a line break in "a", break, "b" becomes a, backslash, n,
    // b.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return text;
}

// Quotes one argument of a desktop entry's Exec key.
QString quoteExecArgument(const QString& arg)
{
    QString out;
    for (QChar c : arg) {
        // These four characters take a backslash inside the quotes of Exec. For example, /opt/a$b
        // comes out as "/opt/a\\$b": one backslash from the quoting, then doubled by the string
        // escapes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    // In Exec a % starts a field code, so a literal one is written as %%.
    out.replace(u'%', QStringLiteral("%%"));
    // The key's value is itself a string with backslash escapes, undone before the quoting rules.
    return u'"' + escapeEntryString(out) + u'"';
}

} // namespace

LinuxPlatform::LinuxPlatform(QString autostartDir, QString program, QString runDir)
    : m_autostartDir(std::move(autostartDir)), m_program(std::move(program))
{
    if (!runDir.isEmpty())
        m_runDir = QDir::cleanPath(QDir(runDir).absolutePath());
    if (m_autostartDir.isEmpty())
        m_autostartDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    if (m_program.isEmpty())
        m_program = QCoreApplication::applicationFilePath();
}

QString LinuxPlatform::autostartFile() const
{
    if (m_runDir.isEmpty())
        return m_autostartDir + QStringLiteral("/sitequill.desktop");
    // The folder's name as the file system spells it, so that any name (non-UTF-8 included) gives
    // its own entry; 16 hex digits keep names apart without making them long.
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(m_runDir), QCryptographicHash::Sha256).toHex().left(16);
    return m_autostartDir + QStringLiteral("/sitequill-") + QString::fromLatin1(digest) + QStringLiteral(".desktop");
}

bool LinuxPlatform::shutdown()
{
    // startDetached reports only whether systemctl could be started, not whether the power-off
    // happened.
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

bool LinuxPlatform::setStartAtLogon(bool on, const std::string& argument)
{
    // Switching off succeeds when no entry exists, and it removes only this run directory's entry.
    if (!on) {
        QFile f(autostartFile());
        return !f.exists() || f.remove();
    }
    if (!QDir().mkpath(m_autostartDir))
        return false;
    // Exec holds the program, then --dir with the run directory, then the optional argument, each
    // quoted on its own; Name carries the run directory so that the entries of several directories
    // can be told apart.
    QString exec = quoteExecArgument(m_program);
    QString name = QStringLiteral("Korvel·Sitequill");
    if (!m_runDir.isEmpty()) {
        exec += QStringLiteral(" --dir ") + quoteExecArgument(m_runDir);
        name += QStringLiteral(" (") + escapeEntryString(m_runDir) + u')';
    }
    if (!argument.empty())
        exec += u' ' + quoteExecArgument(toQ(argument));
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
                          QStringLiteral("\nExec=") + exec + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves an existing entry as it was.
    QSaveFile f(autostartFile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(entry.toUtf8());
    return f.commit();
}

bool LinuxPlatform::startsAtLogon() const
{
    return QFileInfo::exists(autostartFile());
}

bool LinuxPlatform::revealInFileManager(const std::string& path, bool newWindow)
{
    Q_UNUSED(newWindow);
    const QFileInfo info(toQ(path));
    if (!info.exists())
        return false;
    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        info.isDir() ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    // A blocking call with a 3000 ms timeout. Any answer other than a normal reply, an error or a
    // timeout included, falls back to opening the folder. For a file that folder is its parent,
    // and the file is not selected.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool LinuxPlatform::openUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(toQ(url)));
}

bool LinuxPlatform::restrictToFirstProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return false;
    // Keeps the first CPU in the current affinity mask, which is not always CPU 0: an allowed set
    // of {2, 3} leaves the process on 2, and an empty set returns false.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof(one), &one) == 0;
        }
    }
    return false;
}

} // namespace sq
