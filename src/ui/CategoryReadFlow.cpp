#include "ui/CategoryReadFlow.h"

#include "app/CategoryTreeData.h"
#include "cms/AdminLogin.h"
#include "cms/CategoryReader.h"
#include "cms/CmsSite.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/FailureViewer.h"
#include "ui/MainWindow.h"
#include "ui/OffUiThread.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace sq {

namespace {

const QString kIdle = QStringLiteral("读取分类列表");

QString editText(const MainWindow& w, const char* name)
{
    auto* e = qobject_cast<QLineEdit*>(w.control(QString::fromUtf8(name)));
    return e ? e->text() : QString();
}

} // namespace

CategoryReadFlow* CategoryReadFlow::install(MainWindow& window)
{
    auto* flow = new CategoryReadFlow(window);
    connect(flow->m_button, &QAbstractButton::clicked, flow, [flow] { flow->readCategoryListOfEditor(false); });
    return flow;
}

CategoryReadFlow::CategoryReadFlow(MainWindow& window)
    : QObject(&window), m_window(window),
      m_button(qobject_cast<QAbstractButton*>(window.control(QStringLiteral("按钮读取分类列表"))))
{
}

std::unique_ptr<CmsSite> CategoryReadFlow::sessionFromEditor(const MainWindow& w)
{
    auto* encoding = qobject_cast<QComboBox*>(w.control(QStringLiteral("组合框编码")));
    auto* https = qobject_cast<QAbstractButton*>(w.control(QStringLiteral("选择框https")));
    return makeSessionSite(fromQ(editText(w, "编辑框域名")), fromQ(editText(w, "编辑框用户")),
                           fromQ(editText(w, "编辑框密码")), encoding ? std::max(0, encoding->currentIndex()) : 0,
                           fromQ(editText(w, "编辑框后台")), https && https->isChecked());
}

void CategoryReadFlow::setCaption(const QString& caption)
{
    if (m_button)
        m_button->setText(caption);
}

void CategoryReadFlow::requestStop()
{
    if (!m_reading)
        return;
    setCaption(QStringLiteral("正在停止.."));
    m_stop = true;
}

bool CategoryReadFlow::readCategoryListOfEditor(bool silent)
{
    if (m_reading || (m_button && m_button->text() != kIdle)) {
        setCaption(QStringLiteral("正在停止.."));
        m_stop = true;
        return false;
    }
    m_reading = true;
    m_stop = false;
    setCaption(QStringLiteral("正在读取分类列表.."));

    CategoryTree* tree = m_window.categoryTree();
    // A read that brings nothing (no login, no categories, stopped) leaves the tree as it was.
    const std::vector<CategoryNode> nodesBefore = tree->nodes();
    const int selectionBefore = tree->selectedNode();
    // Ticks and the selected category are taken once, before the first attempt empties the tree, so a
    // failed first read does not lose them for the retries.
    const std::vector<int> ticked = tickedCategoryIds(tree->nodes());
    const int selectedIndex = tree->selectedNode();
    const int selectedCid = selectedIndex < 0 ? 0 : tree->nodes()[static_cast<std::size_t>(selectedIndex)].value;
    const std::filesystem::path runDir(m_window.runDir().toStdString());
    std::unique_ptr<CmsSite> site = sessionFromEditor(m_window);
    // A stop click or the program quitting ends the request in flight, not only the walk.
    site->stop = &m_stop;

    bool loggedIn = false;
    for (int attempt = 0; attempt < 2 && !loggedIn && !m_stop; ++attempt)
        runOffUiThread([&] { loggedIn = login(*site, runDir); }, &m_stop);

    if (loggedIn) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            tree->clearNodes();
            std::vector<CategoryEntry> entries;
            runOffUiThread([&] { entries = readCategories(*site, &m_stop); }, &m_stop);
            const std::vector<CategoryNode> nodes = categoryNodesFromEntries(entries, ticked);
            tree->setNodes(nodes);
            // The selection follows its category, wherever the re-read put it.
            const auto sel = std::find_if(nodes.begin(), nodes.end(), [&](const CategoryNode& n) {
                return selectedCid > 0 && n.value == selectedCid;
            });
            tree->selectNode(sel == nodes.end() ? -1 : static_cast<int>(sel - nodes.begin()));
            if (tree->nodeCount() > 0 || m_stop)
                break;
            setCaption(QStringLiteral("重试(%1)读取分类列表").arg(attempt));
        }
    } else if (!m_stop) {
        // A login that was stopped is no failure: the tree and the failure page stay as they are.
        tree->clearNodes();
        if (!silent) {
            const SiteProfile& p = site->profile();
            FailureViewer::open(FailureKind::Login, toQ(p.domain + "(" + p.user + ")"), m_window.runDir(), &m_window);
        }
    }

    if (tree->nodeCount() == 0 && !nodesBefore.empty()) {
        tree->setNodes(nodesBefore);
        tree->selectNode(selectionBefore);
    }

    if (loggedIn && !silent) {
        setCaption(QStringLiteral("读取完成"));
        QEventLoop hold;
        QTimer::singleShot(doneHoldMs, &hold, &QEventLoop::quit);
        hold.exec();
    }
    setCaption(kIdle);
    m_reading = false;
    return loggedIn;
}

} // namespace sq
