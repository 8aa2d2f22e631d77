#include "ui/RunDirectory.h"

#include "app/ProfileFields.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sq {

namespace {

// The folder the desktop program was built in, compiled in by the build (empty when unknown).
#ifdef SITEQUILL_BUILD_PROGRAM_DIR
const char* const kBuildProgramDir = SITEQUILL_BUILD_PROGRAM_DIR;
#else
const char* const kBuildProgramDir = "";
#endif

// Two folder names are the same folder when their resolved paths are (symbolic links followed).
bool sameFolder(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString chooseRunDirectory(const QString& programDir, const QString& buildDir, const QString& dataDir)
{
    if (sameFolder(programDir, buildDir) && QFileInfo(programDir).isWritable())
        return programDir;
    if (!dataDir.isEmpty() && QDir().mkpath(dataDir))
        return QDir(dataDir).absolutePath();
    return QString();
}

QString userDataDirectory()
{
    // GenericDataLocation is $XDG_DATA_HOME or ~/.local/share; the folder is named after the
    // program, independent of the application and organisation names Qt would add.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/sitequill");
}

QString defaultRunDirectory()
{
    return chooseRunDirectory(QCoreApplication::applicationDirPath(), QString::fromUtf8(kBuildProgramDir),
                              userDataDirectory());
}

QString runDirectoryFromArguments(const QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--dir"));
    if (at < 0 || at + 1 >= args.size())
        return QString();
    QDir().mkpath(args[at + 1]);
    return QDir(args[at + 1]).absolutePath();
}

QStringList missingEditorControls(const MainWindow& window)
{
    QStringList missing;
    for (const ProfileField& f : profileFields())
        for (const std::string& name : f.controls)
            if (!window.control(toQ(name)))
                missing << toQ(name);
    return missing;
}

} // namespace sq
