/*
 * Builds the help menu once, at install, and hangs it on a tool button at the end of the window's
 * header strip. The two actions call back into this object, which reads the run directory from the
 * window. The menu and this object are both children of the window, so they live as long as it
 * does. When the header frame or its box layout is not found, the menu is still built and
 * reachable through menu(), but no button shows it.
 */
#include "ui/HelpMenu.h"

#include "app/Platform.h"
#include "app/SettingsFile.h"
#include "support/TextModel.h"
#include "ui/CommandLine.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace sq {

HelpMenu* HelpMenu::install(MainWindow& window)
{
    return new HelpMenu(window);
}

HelpMenu::HelpMenu(MainWindow& window) : QObject(&window), m_window(window)
{
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("菜单帮助"));
    // Both actions are connected to this object, so they do nothing once it is destroyed.
    QAction* about = m_menu->addAction(QStringLiteral("关于"), this, &HelpMenu::showAbout);
    about->setObjectName(QStringLiteral("菜单关于"));
    QAction* open = m_menu->addAction(QStringLiteral("打开运行目录"), this, &HelpMenu::openRunDirectory);
    open->setObjectName(QStringLiteral("菜单打开运行目录"));

    // The entry sits at the end of the header strip, styled like the tool-window entries there.
    auto* header = window.findChild<QFrame*>(QStringLiteral("图片框1"));
    auto* layout = header ? qobject_cast<QBoxLayout*>(header->layout()) : nullptr;
    if (!layout)
        return;
    auto* button = new QToolButton(header);
    button->setObjectName(QStringLiteral("入口帮助"));
    button->setText(QStringLiteral("帮助"));
    button->setIcon(window.style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Copying the header's palette makes the button's text and background match the strip it sits
    // on.
    button->setPalette(header->palette());
    // InstantPopup opens the menu on any press, because the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(m_menu);
    // The tooltip takes the run directory once, at install, while aboutText and openRunDirectory
    // read it again on each call.
    button->setToolTip(QStringLiteral("运行目录：") + QDir::toNativeSeparators(window.runDir()));
    layout->addWidget(button);
}

QString HelpMenu::aboutText() const
{
    const QString dir = QDir::toNativeSeparators(m_window.runDir());
    // The settings file path is built from the run directory and settingsFileName() for display
    // only; nothing checks that it exists.
    const QString settings = QDir(m_window.runDir()).filePath(toQ(settingsFileName()));
    return MainWindow::programName() + QStringLiteral(" v") + QString::fromLatin1(programVersion()) +
           QStringLiteral("\n\n通过各网站的 TWCMS 后台，把本地文章批量发布到许多网站。\n\n运行目录：") + dir +
           QStringLiteral("\n配置文件：") + QDir::toNativeSeparators(settings) +
           QStringLiteral("\n\n日志、更新失败记录、文章地址和发布记录都保存在运行目录中。");
}

void HelpMenu::showAbout()
{
    prompter().message(&m_window, aboutText(), QStringLiteral("关于"), PromptIcon::Information);
}

void HelpMenu::openRunDirectory()
{
    // Asks for a new window, and turns a false answer from the platform into a warning that names
    // the directory with native separators.
    if (!m_window.platform().revealInFileManager(fromQ(m_window.runDir()), true))
        prompter().message(
            &m_window, QStringLiteral("无法在文件管理器中打开运行目录：") + QDir::toNativeSeparators(m_window.runDir()),
            QStringLiteral("打开运行目录"), PromptIcon::Warning);
}

} // namespace sq
