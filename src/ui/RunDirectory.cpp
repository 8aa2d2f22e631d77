#include "ui/RunDirectory.h"

#include "app/ProfileFields.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sq {

QString defaultRunDirectory()
{
    const QString own = QCoreApplication::applicationDirPath();
    if (QFileInfo(own).isWritable())
        return own;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data))
        return data;
    return QString();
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
