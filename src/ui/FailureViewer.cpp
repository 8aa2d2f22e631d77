#include "ui/FailureViewer.h"

#include "support/Decoder.h"
#include "support/TextModel.h"
#include "ui/Prompter.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace sq {

QVariant OfflineDocument::loadResource(int type, const QUrl& name)
{
    // The page came from a web site: nothing it refers to is fetched, local or remote.
    Q_UNUSED(type);
    m_refused.append(name.toString());
    return {};
}

OfflineBrowser::OfflineBrowser(QWidget* parent) : QTextBrowser(parent), m_document(new OfflineDocument(this))
{
    setDocument(m_document);
    setOpenExternalLinks(false);
    setOpenLinks(false);
    setSearchPaths({});
}

QVariant OfflineBrowser::loadResource(int, const QUrl&)
{
    return {};
}

QString FailureViewer::caption(FailureKind kind, const QString& siteLabel)
{
    if (kind == FailureKind::Login)
        return siteLabel + QStringLiteral("登录失败");
    return siteLabel + QStringLiteral("更新失败（更多失败站点请到软件目录下的更新失败记录）");
}

QString FailureViewer::pageFile(FailureKind kind, const QString& runDir)
{
    return QDir(runDir).filePath(kind == FailureKind::Login ? QStringLiteral("登录失败.htm")
                                                            : QStringLiteral("更新失败.htm"));
}

FailureViewer* FailureViewer::open(FailureKind kind, const QString& siteLabel, const QString& runDir, QWidget* parent)
{
    const QString page = toQ(decodeText(fromQ(pageFile(kind, runDir))));
    if (page.isEmpty()) {
        prompter().message(parent, QStringLiteral("失败信息为空！这说明你的网络不通，或网站太慢超时没有返回。"));
        return nullptr;
    }
    auto* viewer = new FailureViewer(kind, siteLabel, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setPage(page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

FailureViewer::FailureViewer(FailureKind kind, const QString& siteLabel, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("失败信息"));
    setWindowTitle(caption(kind, siteLabel));
    auto* split = new QSplitter(Qt::Vertical, this);
    m_page = new OfflineBrowser(split);
    m_page->setObjectName(QStringLiteral("网页框失败页面"));
    m_text = new QPlainTextEdit(split);
    m_text->setObjectName(QStringLiteral("编辑框失败文本"));
    m_text->setReadOnly(true);
    split->addWidget(m_page);
    split->addWidget(m_text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(760, 560);
    split->setSizes({280, 280});
}

bool FailureViewer::setPage(const QString& page)
{
    if (page.isEmpty())
        return false;
    m_page->setHtml(page);
    m_text->setPlainText(page);
    return true;
}

} // namespace sq
