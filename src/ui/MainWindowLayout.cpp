// Builds the main window's controls. Every control that holds a value carries its name as object
// name: the name is its settings key and its first word the control kind.
#include "ui/CategoryTree.h"
#include "ui/MainWindow.h"
#include "ui/NamedControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace sq {

using namespace controls;

namespace {

// Converts the UTF-8 literals used for names and captions to QString where a QString is needed.
// The controls helpers take the raw char pointers themselves.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "min - max" pair of small number boxes.
QHBoxLayout* range(QWidget* parent, QLabel* caption, const char* name1, const char* v1, const char* name2,
                   const char* v2, int width = 42)
{
    // Caption (when given), min edit, a dash and max edit, with both edits the same width (42
    // unless given). The layout has no parent yet: the caller adds it and may append more widgets
    // to it.
    auto* h = new QHBoxLayout;
    h->setSpacing(3);
    if (caption)
        h->addWidget(caption);
    h->addWidget(edit(parent, name1, v1, width));
    h->addWidget(label(parent, "-"));
    h->addWidget(edit(parent, name2, v2, width));
    return h;
}

// The two-column grid of an editor group.
QGridLayout* groupGrid(QWidget* group, int verticalSpacing)
{
    // Constructing the grid with the group installs it as the group's layout. The margins 8, 4, 8,
    // 6 match those of the admin and site list groups.
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(verticalSpacing);
    grid->setHorizontalSpacing(14);
    return grid;
}

// Caption, a stretching edit box and a small ".." button.
QHBoxLayout* editWithButton(QWidget* parent, const char* caption, const char* editName, const char* text,
                            const char* buttonName)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(3);
    h->addWidget(label(parent, caption));
    // Stretch factor 1 lets the edit absorb all extra width while the caption and the 30-pixel
    // button keep their size.
    h->addWidget(edit(parent, editName, text), 1);
    QPushButton* b = button(parent, buttonName, "..");
    b->setFixedWidth(30);
    h->addWidget(b);
    return h;
}

// A row of equally shared small buttons.
QHBoxLayout* buttonRow(QWidget* parent, std::initializer_list<std::pair<const char*, const char*>> buttons)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(2);
    for (auto [name, caption] : buttons) {
        QPushButton* b = button(parent, name, caption);
        // The small minimum lets the buttons shrink well below their text width, so a row of them
        // fits the fixed 118-pixel button column of the site list.
        b->setMinimumWidth(10);
        h->addWidget(b);
    }
    return h;
}

// The same nine entries fill both the keyword method and the tag method combo boxes, so an item
// index means the same in both.
const std::initializer_list<const char*> kModeItems = {"随机词组",   "内置提词", "使用标题", "留空内容", "内容首行",
                                                       "使用栏目名", "百度分词", "讯飞提词", "5118提词"};

} // namespace

// Lays out, from top to bottom, the header strip, a sunken rule and a two-column grid. Admin sits
// top left and article top right. The site list is in the middle left, the extras span the middle
// and bottom of the right column, and the run options are bottom left. Every value control is
// created through a naming helper, so its object name is set here, and the constructor then
// indexes each of them.
void MainWindow::buildUi()
{
    auto* central = new QWidget(this);
    // The central widget is named as well, so it too ends up in the constructor's name index.
    central->setObjectName(q("主窗口"));
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->setSpacing(4);

    // Header strip with the entries to the tool windows.
    m_header = named(new QFrame(central), "图片框1");
    // Without auto-fill, the palette's Window colour would not be painted behind the header.
    m_header->setAutoFillBackground(true);
    QPalette pal = m_header->palette();
    pal.setColor(QPalette::Window, QColor(0x2f, 0x55, 0x8c));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_header->setPalette(pal);
    // A fixed 52 pixels keeps the strip from growing when the window is made taller.
    m_header->setFixedHeight(52);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 4, 12, 4);
    auto* logo = named(new QLabel(q("Korvel·Sitequill"), m_header), "标签标志");
    QFont logoFont = logo->font();
    // 1.6 times the inherited point size: a 9 pt default, for example, becomes 14.4 pt.
    logoFont.setPointSizeF(logoFont.pointSizeF() * 1.6);
    logoFont.setBold(true);
    logo->setFont(logoFont);
    headerLayout->addWidget(logo);
    headerLayout->addStretch(1);
    struct Entry {
        const char* name;
        const char* caption;
        QStyle::StandardPixmap icon;
    };
    // Each caption is also the name passed to openToolWindow, so a click emits toolWindowRequested
    // with the entry's caption text.
    const Entry entries[] = {{"入口批处理工具", "批处理工具", QStyle::SP_FileDialogDetailedView},
                             {"入口计划任务", "计划任务", QStyle::SP_BrowserReload},
                             {"入口外调接口", "外调接口", QStyle::SP_DriveNetIcon},
                             {"入口站点状态", "站点状态", QStyle::SP_MessageBoxInformation}};
    for (const Entry& e : entries) {
        auto* tb = named(new QToolButton(m_header), e.name);
        tb->setIcon(style()->standardIcon(e.icon));
        tb->setText(q(e.caption));
        tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tb->setAutoRaise(true);
        tb->setCursor(Qt::PointingHandCursor);
        // The strip's palette is handed on so that the buttons draw their text in its white.
        tb->setPalette(pal);
        headerLayout->addWidget(tb);
        // e is a by-value copy of the array element, and its fields point at string literals, so
        // they stay valid after buildUi returns and the local array is gone.
        connect(tb, &QToolButton::clicked, this, [this, e] { openToolWindow(q(e.caption)); });
    }
    outer->addWidget(m_header);
    m_headerLine = named(new QFrame(central), "标签13");
    m_headerLine->setFrameShape(QFrame::HLine);
    m_headerLine->setFrameShadow(QFrame::Sunken);
    outer->addWidget(m_headerLine);

    auto* body = new QGridLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->setHorizontalSpacing(8);
    body->setVerticalSpacing(4);
    // Stretch 1 gives the body all the height left after the fixed header and the rule.
    outer->addLayout(body, 1);

    // --- 后台选项: login fields on the left, category tree on the right.
    m_groupAdmin = named(new QGroupBox(q("后台选项"), central), "分组框后台选项");
    {
        QWidget* g = m_groupAdmin;
        auto* h = new QHBoxLayout(g);
        h->setContentsMargins(8, 4, 8, 6);
        auto* form = new QGridLayout;
        form->setVerticalSpacing(4);
        int r = 0;
        // Each call places a caption and its control on the next form row and advances r, so the
        // checkbox and the button below continue at the right row.
        auto addRow = [&](const char* caption, QWidget* w) {
            form->addWidget(label(g, caption), r, 0);
            form->addWidget(w, r++, 1);
        };
        addRow("域名：", edit(g, "编辑框域名", "www.example.com"));
        addRow("用户：", edit(g, "编辑框用户", "admin"));
        QLineEdit* pw = edit(g, "编辑框密码", "");
        // Echo mode hides the password while it is typed; the value is still stored as the box's
        // text.
        pw->setEchoMode(QLineEdit::Password);
        addRow("密码：", pw);
        addRow("编码：", combo(g, "组合框编码", {"UTF-8", "GBK"}));
        addRow("后台：", edit(g, "编辑框后台", "admin"));
        // The checkbox and the button below each span both form columns, without a caption cell.
        form->addWidget(check(g, "选择框https", "使用 HTTPS 发布"), r++, 0, 1, 2);
        form->addWidget(button(g, "按钮读取分类列表", "读取分类列表"), r++, 0, 1, 2);
        // An empty stretching row after the last one keeps the form packed at the top when the
        // tree makes the group taller.
        form->setRowStretch(r, 1);
        h->addLayout(form, 5);
        auto* treeCol = new QVBoxLayout;
        treeCol->setSpacing(3);
        m_tree = new CategoryTree(g);
        m_tree->setObjectName(q("树型框"));
        treeCol->addWidget(m_tree, 1);
        treeCol->addLayout(row({button(g, "按钮全选", "+"), button(g, "按钮不选", "-"), button(g, "按钮反选", "+ -")},
                               false));
        // The login form takes 5 parts of the group's width and the tree column 6.
        h->addLayout(treeCol, 6);
    }
    body->addWidget(m_groupAdmin, 0, 0);

    // --- 文章选项: two columns.
    m_groupArticle = named(new QGroupBox(q("文章选项"), central), "分组框文章选项");
    {
        QWidget* g = m_groupArticle;
        QGridLayout* grid = groupGrid(g, 4);
        // The directory row spans both grid columns; the rows below fill column 0 and column 1
        // side by side.
        grid->addLayout(
            editWithButton(g, "文章目录：", "编辑框文章目录", "/用于更新的文章所在目录", "按钮选择目录"), 0, 0,
            1, 2);
        grid->addLayout(row({label(g, "文件编码："), combo(g, "组合框文件编码",
                                                          {"自动识别", "GBK", "UTF-8", "Unicode", "Unicode BE"})}),
                        1, 0);
        grid->addLayout(row({label(g, "文件过滤："), edit(g, "编辑框文件过滤", "*.*", 90)}), 2, 0);
        grid->addLayout(row({label(g, "更新数量："), edit(g, "编辑框更新数量", "0", 60)}), 3, 0);
        // The pause between articles defaults to 0.01–0.03 seconds. The trailing stretch keeps the
        // two edits at the left.
        auto* interval = range(g, label(g, "每篇间隔秒："), "编辑框更新间隔1", "0.01", "编辑框更新间隔2", "0.03", 48);
        interval->addStretch(1);
        grid->addLayout(interval, 4, 0);
        grid->addLayout(row({check(g, "选择框删除已更新文章", "删除已更新文章")}), 1, 1);
        grid->addLayout(row({check(g, "选择框首行标题", "文章首行当标题")}), 2, 1);
        grid->addLayout(row({check(g, "选择框段落标签", "加网页段落标签")}), 3, 1);
        grid->addLayout(row({label(g, "伪原创："), combo(g, "组合框伪原创类型",
                                                        {"不使用伪原创", "5118智能换词", "5118智能改写"})}),
                        4, 1);
        grid->addLayout(row({check(g, "选择框指定标题", "自定义文章标题"),
                             button(g, "按钮输入标题列表", "输入标题列表..")}),
                        5, 0);
        grid->addLayout(row({check(g, "选择框按顺序调用", "按顺序调用"),
                             check(g, "选择框删除标题", "使用过的标题自动删除")}),
                        5, 1);
        // Drip publishing of this site: a few articles a day inside a daily window.
        auto* drip = range(g, nullptr, "编辑框滴灌每日数1", "3", "编辑框滴灌每日数2", "6", 32);
        drip->insertWidget(0, check(g, "选择框滴灌发布", "滴灌每天"));
        drip->addWidget(label(g, "篇，时段"));
        drip->addLayout(range(g, nullptr, "编辑框滴灌时段1", "08:00", "编辑框滴灌时段2", "22:30", 46));
        drip->addStretch(1);
        // The drip row spans both columns of row 6.
        grid->addLayout(drip, 6, 0, 1, 2);
        // The empty row 7 takes the spare height, so the rows above stay packed.
        grid->setRowStretch(7, 1);
    }
    body->addWidget(m_groupArticle, 0, 1);

    // --- 网站列表 with its buttons on the right.
    m_groupList = named(new QGroupBox(central), "分组框网站列表");
    {
        QWidget* g = m_groupList;
        auto* h = new QHBoxLayout(g);
        h->setContentsMargins(8, 4, 8, 6);
        m_list = named(new QListWidget(g), "选择列表框");
        // Uniform sizes let the view skip measuring each row, which matters for long site lists.
        m_list->setUniformItemSizes(true);
        // At most one row can be selected at a time.
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setMinimumHeight(60);
        h->addWidget(m_list, 1);
        auto* colWidget = new QWidget(g);
        colWidget->setFixedWidth(118);
        auto* col = new QVBoxLayout(colWidget);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(3);
        // "按钮停止更新" shares the place of "按钮添加"; the run shows it instead.
        auto* addSlot = new QStackedLayout;
        addSlot->addWidget(button(g, "按钮添加", "添加"));
        QPushButton* stop = button(g, "按钮停止更新", "停止更新选定站点");
        addSlot->addWidget(stop);
        m_addSlot = addSlot;
        col->addLayout(addSlot);
        for (auto [name, caption] :
             {std::pair{"按钮删除", "删除"}, {"按钮清空", "清空"}, {"按钮上移", "上移"}, {"按钮下移", "下移"}})
            col->addWidget(button(g, name, caption));
        col->addLayout(buttonRow(g, {{"按钮站点全选", "+"}, {"按钮站点不选", "-"}, {"按钮站点反选", "+ -"}}));
        col->addLayout(buttonRow(g, {{"按钮导入", "导入"}, {"按钮导出", "导出"}}));
        // The stretch keeps the buttons at the top of the fixed-width column.
        col->addStretch(1);
        h->addWidget(colWidget);
    }
    body->addWidget(m_groupList, 1, 0);

    // --- 增强功能: two columns.
    m_groupExtra = named(new QGroupBox(q("增强功能"), central), "分组框增强功能");
    {
        QWidget* g = m_groupExtra;
        QGridLayout* grid = groupGrid(g, 3);
        auto* left = new QVBoxLayout;
        left->setSpacing(3);
        // The keyword and tag rows share kModeItems for their method combo boxes.
        left->addLayout(row({button(g, "按钮输入关键词组", "输入关键词组"), combo(g, "组合框关键词方式", kModeItems)}));
        left->addLayout(range(g, label(g, "关键词数："), "编辑框关键词数1", "2", "编辑框关键词数2", "5"));
        // itemAt(count - 1) is the range row just added. An expanding spacer at its end keeps its
        // edits to the left, as addStretch does for the other ranges.
        left->itemAt(left->count() - 1)->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        left->addLayout(row({button(g, "按钮输入标签组", "输入标签组"), combo(g, "组合框标签方式", kModeItems)}));
        left->addLayout(range(g, label(g, "标签数："), "编辑框标签数1", "2", "编辑框标签数2", "5"));
        left->itemAt(left->count() - 1)->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        left->addLayout(editWithButton(g, "作者：", "编辑框作者组", "", "按钮输入作者组"));
        // An empty author list publishes "admin".
        g->findChild<QLineEdit*>(QStringLiteral("编辑框作者组"))->setPlaceholderText(QStringLiteral("admin"));
        auto* source = new QHBoxLayout;
        source->addWidget(label(g, "来源："));
        source->addWidget(edit(g, "编辑框来源", ""), 1);
        left->addLayout(source);
        auto* views = range(g, label(g, "浏览数："), "编辑框浏览数1", "50", "编辑框浏览数2", "150", 48);
        views->addStretch(1);
        left->addLayout(views);
        left->addLayout(row({check(g, "选择框推荐", "推荐"), check(g, "选择框热点", "热点"),
                             check(g, "选择框头条", "头条"), check(g, "选择框幻灯", "幻灯")}));
        left->addLayout(row({check(g, "选择框精选", "精选"), check(g, "选择框随机", "随机"),
                             check(g, "选择框远程图片本地化", "远程图片本地化")}));
        left->addLayout(row({check(g, "选择框自动缩略图", "自动缩略图")}));
        // The three alias radio buttons form their own group, apart from the run-mode radios.
        auto* aliasGroup = new QButtonGroup(g);
        QRadioButton* aliasDefault = radio(g, "单选框默认地址", "默认");
        aliasDefault->setChecked(true);
        QRadioButton* aliasPinyin = radio(g, "单选框标题首拼", "标题首拼");
        QRadioButton* aliasLetters = radio(g, "单选框随机字母", "随机字母");
        for (QRadioButton* rb : {aliasDefault, aliasPinyin, aliasLetters})
            aliasGroup->addButton(rb);
        left->addLayout(row({label(g, "文件名："), aliasDefault, aliasPinyin, aliasLetters}));
        auto* letters = range(g, label(g, "字母数："), "编辑框字母数1", "3", "编辑框字母数2", "7");
        letters->addStretch(1);
        left->addLayout(letters);
        left->addStretch(1);
        // The left stack fills column 0 and the right stack, built next, column 1 of the extras
        // grid.
        grid->addLayout(left, 0, 0);

        auto* right = new QVBoxLayout;
        right->setSpacing(3);
        right->addLayout(row({check(g, "选择框随机插入关键词", "正文插入关键词"),
                              button(g, "按钮输入关键词列表", "输入关键词列表..")}));
        auto* bodyCounts = range(g, label(g, "插入次数："), "编辑框插入次数1", "2", "编辑框插入次数2", "3");
        bodyCounts->addWidget(check(g, "选择框每次换词", "每次换词"));
        bodyCounts->addStretch(1);
        right->addLayout(bodyCounts);
        right->addLayout(row({check(g, "选择框关键词与标签同步", "关键词与标签同步")}));
        right->addLayout(row({check(g, "选择框尾部插入关键词", "尾部插入关键词"),
                              button(g, "按钮输入尾部关键词列表", "输入关键词列表..")}));
        auto* tailCounts = range(g, label(g, "插入次数："), "编辑框尾部插入次数1", "2", "编辑框尾部插入次数2", "3");
        tailCounts->addWidget(check(g, "选择框尾部每次换词", "每次换词"));
        tailCounts->addStretch(1);
        right->addLayout(tailCounts);
        right->addLayout(row({check(g, "选择框尾部调用文章块", "调用文章块"), label(g, "分块符："),
                              edit(g, "编辑框尾部分块符", "分块符", 80)}));
        right->addLayout(row({check(g, "选择框标题插入关键词", "标题插入关键词"),
                              button(g, "按钮输入标题关键词列表", "输入标题关键词列表..")}));
        // Title keyword insertion defaults to a 43 percent chance, with the position chosen in the
        // combo box.
        right->addLayout(row({label(g, "插入概率："), edit(g, "编辑框插入概率", "43", 42), label(g, "%"),
                              combo(g, "组合框标题插入方式", {"标题前", "标题后", "随机位置"})}));
        right->addLayout(row({label(g, "分隔符："), edit(g, "编辑框标题插入分隔符", "：", 60)}));
        right->addStretch(1);
        grid->addLayout(right, 0, 1);
    }
    // The extras group spans rows 1 and 2 of column 1, so it sits beside both the site list and
    // the run options.
    body->addWidget(m_groupExtra, 1, 1, 2, 1);

    // --- Run options under the site list (global, outside the four groups).
    {
        // Parented to the central widget, outside the four editor groups, so startUp's global
        // filter takes these controls in.
        QWidget* g = central;
        auto* runBox = new QGridLayout;
        runBox->setVerticalSpacing(2);
        runBox->setHorizontalSpacing(6);
        // The two run-mode radios form their own exclusive group; sync loop is checked by default.
        auto* modeGroup = new QButtonGroup(g);
        QRadioButton* sync = radio(g, "单选框同步循环", "同步循环更新[循环一次间隔秒]：");
        QRadioButton* indep = radio(g, "单选框先后独立", "先后独立更新[同时更新站点数]：");
        sync->setChecked(true);
        modeGroup->addButton(sync);
        modeGroup->addButton(indep);
        runBox->addLayout(row({sync, edit(g, "编辑框循环间隔", "0.01", 50)}), 0, 0);
        runBox->addLayout(row({indep, edit(g, "编辑框同时站点数", "5", 50)}), 1, 0);
        runBox->addLayout(row({check(g, "选择框全局更新数量", "全局更新数量:"), edit(g, "编辑框全局更新数量", "0", 60)}),
                          2, 0);
        runBox->addLayout(row({check(g, "选择框完成关机", "更新完成关机")}), 0, 1);
        runBox->addLayout(row({check(g, "选择框失败时重复尝试", "失败时重复尝试")}), 1, 1);
        runBox->addLayout(row({check(g, "选择框按读入顺序发布", "按读入顺序发布")}), 2, 1);
        // Never sending an article twice to a site is the default; a preview run is chosen anew each time.
        QCheckBox* noRepeat = check(g, "选择框不重复发布", "不重复发布");
        noRepeat->setChecked(true);
        runBox->addLayout(row({noRepeat}), 0, 2);
        QCheckBox* preview = check(g, "选择框预览不发布", "预览不发布");
        preview->setProperty("persist", QStringLiteral("禁止保存"));
        runBox->addLayout(row({preview}), 1, 2);
        runBox->addLayout(row({combo(g, "组合框访问方式", {"访问方式1", "访问方式2"}),
                               check(g, "选择框允许添加重复站点", "允许添加重复站点")}),
                          3, 0);
        QPushButton* start = button(g, "按钮开始更新", "开始站群更新");
        start->setMinimumSize(116, 30);
        QFont bold = start->font();
        bold.setBold(true);
        start->setFont(bold);
        // Drip mode, beside the start button, is switched on anew each time (DripWiring).
        QCheckBox* drip = check(g, "选择框滴灌模式", "滴灌发布");
        drip->setProperty("persist", QStringLiteral("禁止保存"));
        runBox->addLayout(row({drip}), 2, 2);
        runBox->addLayout(row({start, button(g, "按钮查看日志", "查看日志")}), 3, 1);
        runBox->addLayout(row({button(g, "按钮检查站点", "检查站点")}), 3, 2);
        // Every request goes through this proxy, or directly when it is empty.
        QLineEdit* proxy = edit(g, "编辑框代理服务器", "");
        proxy->setPlaceholderText(q("空 = 直接连接；例如 http://127.0.0.1:8080 或 socks5://127.0.0.1:1080"));
        QHBoxLayout* proxyRow = labelledRow(g, "代理服务器：", proxy);
        // Shared by every site on one server, whatever the number of sites at once.
        proxyRow->addWidget(label(g, "每台服务器同时请求数："));
        proxyRow->addWidget(spin(g, "编辑框每台服务器同时请求数", 1, 64, 4, 50));
        // The proxy row spans the first two columns of the run box, and the notify row below does
        // the same.
        runBox->addLayout(proxyRow, 4, 0, 1, 2);
        // The end of every run is told to this address by a JSON POST (user:password and the query stay out of logs).
        QLineEdit* webhook = edit(g, "编辑框通知网址", "");
        webhook->setPlaceholderText(q("空 = 不通知；运行结束时以 JSON 发送结果，例如 https://example.com/hook"));
        runBox->addLayout(labelledRow(g, "通知网址：", webhook), 5, 0, 1, 2);
        // Row 2, column 0 of the body: under the site list, left of the extras group.
        body->addLayout(runBox, 2, 0);
    }

    // Extra width is split 47:57 between the two columns. For example, 1040 spare pixels give
    // about 470 to the left and 570 to the right.
    body->setColumnStretch(0, 47);
    body->setColumnStretch(1, 57);
    // Row 0 (admin and article) keeps its preferred height while row 1 takes the growth. Row 2,
    // with the run options, keeps the default stretch of 0.
    body->setRowStretch(0, 0);
    body->setRowStretch(1, 1);
}

} // namespace sq
