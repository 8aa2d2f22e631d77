/*
 * Reads a saved failure page from the run directory, judges whether it is light enough to render,
 * and shows it in a top-level window with an offline rich-text view above a read-only text view.
 * open() is the entry point. It decodes the file. An empty or oversized result gets a message and
 * no window. Otherwise it builds a FailureViewer and passes the page to setPage. setPage weighs
 * the page once, and that one verdict decides both whether the rendered half is filled or hidden
 * and what the text half holds. The offline document and browser answer every resource request
 * with an empty value, so nothing the page names is loaded.
 */
#include "ui/FailureViewer.h"

#include "support/Decoder.h"
#include "support/PageWeight.h"
#include "support/TextModel.h"
#include "ui/Prompter.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace sq {

// The empty QVariant leaves the resource absent. The name is still appended to m_refused, in the
// order asked and with duplicates kept, so refused() can report everything the page wanted.
QVariant OfflineDocument::loadResource(int type, const QUrl& name)
{
    // The page came from a web site: nothing it refers to is fetched, local or remote.
    Q_UNUSED(type);
    m_refused.append(name.toString());
    return {};
}

// The OfflineDocument is parented to the browser and set as its document, so laying out a page
// consults its loadResource, which never calls the base class.
OfflineBrowser::OfflineBrowser(QWidget* parent) : QTextBrowser(parent), m_document(new OfflineDocument(this))
{
    setDocument(m_document);
    // Clicked links are neither handed to the desktop nor followed inside the view, and the empty
    // search path list gives relative names no folder to be looked up in.
    setOpenExternalLinks(false);
    setOpenLinks(false);
    setSearchPaths({});
}

// Answers every request with an empty value as well, so a request that reaches the browser instead
// of the document also loads nothing.
QVariant OfflineBrowser::loadResource(int, const QUrl&)
{
    return {};
}

QString FailureViewer::caption(FailureKind kind, const QString& siteLabel)
{
    if (kind == FailureKind::Login)
        return siteLabel + QStringLiteral("登录失败");
    return siteLabel + QStringLiteral("更新失败（更多失败站点请到运行目录下的更新失败记录）");
}

QString FailureViewer::pageFile(FailureKind kind, const QString& runDir)
{
    // QDir::filePath joins with one separator; for example, a run directory "/data/run" with Login
    // gives "/data/run/登录失败.htm".
    return QDir(runDir).filePath(kind == FailureKind::Login ? QStringLiteral("登录失败.htm")
                                                            : QStringLiteral("更新失败.htm"));
}

FailureViewer* FailureViewer::open(FailureKind kind, const QString& siteLabel, const QString& runDir, QWidget* parent)
{
    const std::string path = fromQ(pageFile(kind, runDir));
    bool tooLarge = false;
    const std::string page = decodeFile(path, tooLarge);
    // Checked before emptiness, so an inflation past the limit gets its own note instead of the
    // empty-page message.
    if (tooLarge) {
        prompter().message(parent, toQ(inflatedTooLargeNote(path)));
        return nullptr;
    }
    if (page.empty()) {
        prompter().message(parent, QStringLiteral("失败信息为空！这说明你的网络不通，或网站太慢超时没有返回。"));
        return nullptr;
    }
    auto* viewer = new FailureViewer(kind, siteLabel, parent);
    // With WA_DeleteOnClose the window frees itself when closed, so the returned pointer is only
    // good until then; raise and activateWindow bring it in front of the parent.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setPage(page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

// Qt::Window makes this a top-level window with its own frame and caption even though it has a
// parent, and it is still deleted with that parent.
FailureViewer::FailureViewer(FailureKind kind, const QString& siteLabel, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("失败信息"));
    setWindowTitle(caption(kind, siteLabel));
    auto* split = new QSplitter(Qt::Vertical, this);
    m_page = new OfflineBrowser(split);
    m_page->setObjectName(QStringLiteral("网页框失败页面"));
    auto* lower = new QWidget(split);
    m_notice = new QLabel(lower);
    m_notice->setObjectName(QStringLiteral("标签只显示文本"));
    // Plain text format, so the reason from the page weighing is never read as markup; the label
    // stays hidden until setPage needs it.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->hide();
    m_text = new QPlainTextEdit(lower);
    m_text->setObjectName(QStringLiteral("编辑框失败文本"));
    m_text->setReadOnly(true);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(m_notice);
    lowerLayout->addWidget(m_text);
    split->addWidget(m_page);
    split->addWidget(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(760, 560);
    // Both halves start at equal height, and the splitter scales them to its real height.
    split->setSizes({280, 280});
}

bool FailureViewer::setPage(const std::string& page)
{
    // An empty page leaves every widget as it was; open() never passes one, since it stops
    // earlier.
    if (page.empty())
        return false;
    // Weighed before the rich-text view sees it: its layout of a deep or large page would hold the
    // event loop for minutes. The text half gets at most what it lays out quickly too.
    const std::string reason = textOnlyReason(weighPage(page));
    // With no reason the whole page goes to both halves; otherwise only shownText's bounded part
    // goes to the text half.
    const std::string_view shown = reason.empty() ? std::string_view(page) : shownText(page);
    // The wrap mode is judged on the text actually shown, so a long text that would be slow to
    // wrap is left unwrapped.
    m_text->setLineWrapMode(wrapsQuickly(shown) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const QString text = toQ(shown);
    if (reason.empty()) {
        m_page->setHtml(text);
        m_page->show();
        m_notice->hide();
    } else {
        // Clearing drops a page rendered by an earlier call, so a heavy page never leaves an old
        // one behind the hidden view.
        m_page->clear();
        m_page->hide();
        m_notice->setText(toQ(reason));
        m_notice->show();
    }
    m_text->setPlainText(text);
    return true;
}

} // namespace sq
