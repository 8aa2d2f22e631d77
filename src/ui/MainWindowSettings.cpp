// The main window's settings file: saving everything (and what happens when that fails), a damaged
// file set aside at start, and the export and import of site profiles with their category side files.
#include "app/SettingsFile.h"
#include "support/TextModel.h"
#include "ui/ControlPersistence.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sq {

namespace fs = std::filesystem;

namespace {

const QString kIniFilter = QStringLiteral("配置文件|*.ini|全部文件|*.*");

fs::path toPath(const QString& path)
{
    return fs::path(path.toStdString());
}

QString toQString(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

QString MainWindow::globalFingerprint()
{
    PersistFilter global;
    global.excludeParents = editorGroups();
    return persistControls(this, PersistMode::Fingerprint, nullptr, QString(), global);
}

QString MainWindow::failureReason(const SettingsStore& store) const
{
    switch (store.bindResult()) {
    case BindResult::Locked:
        return QStringLiteral("配置文件正被另一个运行中的本程序使用");
    case BindResult::Failed:
    case BindResult::Unbound:
        return QStringLiteral("无法打开配置文件");
    case BindResult::Ok:
        break;
    }
    switch (const int e = store.lastError()) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间已满");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case 0:
        return QStringLiteral("写入失败");
    default:
        return QString::fromLocal8Bit(std::strerror(e));
    }
}

bool MainWindow::writeSettingsFile()
{
    m_store.clearLastError();
    {
        SettingsStore::BatchScope batch(m_store);
        PersistFilter global;
        global.excludeParents = editorGroups();
        persistControls(this, PersistMode::Save, &m_store, toQ(sectionBasic()), global);
        saveSites(m_store, m_sites);
        removeStaleProfileSections(m_store, m_sites.count());
    }
    return m_store.saveFile() && m_store.lastError() == 0;
}

MainWindow::SaveOutcome MainWindow::saveSettings(bool withLogLines)
{
    commitShownProfile();
    const QString listPrint = siteListFingerprint();
    if (listPrint != m_listFingerprint) {
        m_sites.settingsDirty = true;
        m_listFingerprint = listPrint;
    }
    // The run options count too, whether or not a row is selected.
    const QString globalPrint = globalFingerprint();
    if (globalPrint != m_globalFingerprint) {
        m_sites.settingsDirty = true;
        m_globalFingerprint = globalPrint;
    }
    if (!m_sites.settingsDirty)
        return SaveOutcome::Unchanged;
    m_sites.settingsDirty = false;
    if (withLogLines && m_logLine)
        m_logLine(QStringLiteral("正在保存配置中.."));
    if (!writeSettingsFile() && !resolveSaveFailure()) {
        m_sites.settingsDirty = true; // the next save tries again
        return SaveOutcome::Failed;
    }
    if (withLogLines && m_logLine)
        m_logLine(QStringLiteral("保存配置完成"));
    return SaveOutcome::Written;
}

// Asks until the settings are written, exported elsewhere, or the user leaves them in memory.
bool MainWindow::resolveSaveFailure()
{
    for (;;) {
        const QString text = QStringLiteral("无法保存配置文件：") + toQString(m_store.path()) +
                             QStringLiteral("\r\n原因：") + failureReason(m_store) +
                             QStringLiteral("\r\n\r\n全部设置仍保留在内存中。点击【是】重试，点击【否】导出到其他位置，"
                                            "点击【取消】暂不保存。");
        const PromptAnswer answer =
            prompter().ask(this, text, PromptButtons::YesNoCancel, programName(), PromptIcon::Warning);
        if (answer == PromptAnswer::Yes) {
            if (writeSettingsFile())
                return true;
            continue;
        }
        if (answer != PromptAnswer::No)
            return false;
        const QString path =
            prompter().saveFile(this, QStringLiteral("将全部配置导出到其他位置"), kIniFilter, QStringLiteral("ini"));
        if (path.isEmpty())
            continue;
        if (exportAllSettings(path)) {
            prompter().message(this, QStringLiteral("全部配置已导出：") + path, programName(),
                               PromptIcon::Information);
            return true;
        }
    }
}

bool MainWindow::exportAllSettings(const QString& path)
{
    SettingsStore out;
    bool ok = out.open(toPath(path), StoreMode::KeptOpen);
    if (ok) {
        out.setSideFolder(exportSideFolder(toPath(path)));
        {
            SettingsStore::BatchScope batch(out);
            out.setBuffer(m_store.buffer());
            saveSites(out, m_sites); // also writes the category side files beside the copy
        }
        ok = out.saveFile() && out.lastError() == 0;
    }
    if (!ok)
        prompter().message(this,
                           QStringLiteral("导出配置失败：") + path + QStringLiteral("\r\n原因：") + failureReason(out),
                           programName(), PromptIcon::Warning);
    out.close();
    return ok;
}

void MainWindow::setAsideDamagedSettings()
{
    if (m_store.bindResult() != BindResult::Ok || looksLikeSettingsText(m_store.buffer()))
        return;
    // Not a settings file (binary garbage): keep it under another name and start empty.
    const fs::path file = m_store.path();
    const fs::path kept =
        damagedFilePath(file, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString());
    std::error_code ec;
    fs::rename(file, kept, ec);
    m_store.setBuffer({});
    m_store.saveFile();
    const QString text = ec ? QStringLiteral("配置文件已损坏，无法读取，也无法另存：") + toQString(file) +
                                  QStringLiteral("\r\n本次以空白配置启动。")
                            : QStringLiteral("配置文件已损坏，无法读取：") + toQString(file) +
                                  QStringLiteral("\r\n原文件已保留为：") + toQString(kept) +
                                  QStringLiteral("\r\n本次以空白配置启动。");
    QTimer::singleShot(0, this, [this, text] { prompter().message(this, text, programName(), PromptIcon::Warning); });
}

void MainWindow::exportSites()
{
    const QString path =
        prompter().saveFile(this, QStringLiteral("将站点配置文件导出"), kIniFilter, QStringLiteral("ini"));
    if (path.isEmpty())
        return;
    bool ok;
    QString reason;
    {
        SettingsStore out;
        ok = out.open(toPath(path), StoreMode::KeptOpen);
        // The category trees go into a folder named after the file, so two exports in one folder
        // keep theirs apart and the file moved together with its folder keeps them.
        out.setSideFolder(exportSideFolder(toPath(path)));
        if (ok) {
            saveSites(out, m_sites);
            ok = out.saveFile() && out.lastError() == 0;
        }
        if (!ok)
            reason = failureReason(out);
        out.close();
    }
    if (!ok) {
        prompter().message(this, QStringLiteral("导出站点配置失败：") + path + QStringLiteral("\r\n原因：") + reason,
                           programName(), PromptIcon::Warning);
        return;
    }
    // The file holds passwords: owner only, also when it existed before.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    prompter().message(this, QStringLiteral("导出站点配置成功：") + path + QStringLiteral("\r\n\r\n下次你可以重新导入进来！"),
                       programName(), PromptIcon::Information);
}

void MainWindow::importSites()
{
    const QString path = prompter().openFile(this, QStringLiteral("将站点配置文件导入"), kIniFilter);
    if (path.isEmpty())
        return;
    commitShownProfile();
    SettingsStore in;
    in.open(toPath(path), StoreMode::InMemory);
    if (in.bindResult() != BindResult::Ok || !looksLikeSettingsText(in.buffer()) || !hasSiteSections(in)) {
        prompter().message(this, QStringLiteral("所选文件不是站点配置文件：") + path, programName(),
                           PromptIcon::Warning);
        return;
    }
    // Category trees from the file's own folder; a file exported before such folders existed has
    // them in "inibin" beside it.
    std::error_code ec;
    if (fs::is_directory(exportSideFolder(toPath(path)), ec))
        in.setSideFolder(exportSideFolder(toPath(path)));
    const int before = m_sites.count();
    loadSites(in, m_sites);
    in.close();
    ++m_updatingList;
    for (int i = before; i < m_sites.count(); ++i)
        appendRow(m_sites.at(i));
    --m_updatingList;
    updateCaption();
    saveSettings(false);
}

} // namespace sq
