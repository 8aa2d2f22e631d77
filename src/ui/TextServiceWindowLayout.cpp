// The controls of the text-service window. Their object names are their settings keys in "外调接口".
#include "services/TextServiceSettings.h"
#include "support/TextModel.h"
#include "ui/HoverHelp.h"
#include "ui/NamedControls.h"
#include "ui/TextServiceWindow.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace sq {

using namespace controls;

namespace {

// A shorthand that turns a UTF-8 literal into a QString.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLineEdit* secretEdit(QWidget* parent, const char* name)
{
    // Starts empty. The password echo mode only changes how the text is displayed.
    auto* e = edit(parent, name, "");
    e->setEchoMode(QLineEdit::Password); // keys are secrets: shown as dots
    return e;
}

// The three target radios of a keyword service ("标题", "内容", "标题内容"), one of them checked. They
// are the only radio buttons of their group, so they exclude each other.
QHBoxLayout* targetRow(QWidget* group, const char* prefix, int checked)
{
    auto* row = new QHBoxLayout;
    const char* captions[] = {"标题", "内容", "标题内容"};
    for (int i = 0; i < 3; ++i) {
        // Names are the prefix plus the caption. Example: "单选框百度" with "标题" gives "单选框百度标题", the
        // name selection() reads. checked 0 selects title only; 2 selects title and content.
        const QByteArray name = QByteArray(prefix) + captions[i];
        auto* r = radio(group, name.constData(), captions[i]);
        r->setChecked(i == checked);
        row->addWidget(r);
    }
    row->addStretch();
    return row;
}

QLabel* keyLink(QWidget* group, const char* url)
{
    // The URL is put into the href. Activation is handled by TextServiceWindow::connectUi, which
    // finds these labels by their "获取key" text, so that text must not change.
    auto* link = new QLabel(q("<a href=\"%1\">获取key</a>").arg(q(url)), group);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return link;
}

QLabel* helpLabel(QWidget* group, const char* text)
{
    auto* help = new QLabel(q(text), group);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Styled like a tooltip, since HoverHelp shows the label when the pointer is over its link.
    help->setAutoFillBackground(true);
    help->setBackgroundRole(QPalette::ToolTipBase);
    help->setForegroundRole(QPalette::ToolTipText);
    help->setFrameShape(QFrame::Box);
    help->setMargin(6);
    return help;
}

// Sample text that fills the preview boxes, so a run can be tried without typing.
const char* const kSampleTitle = "多地推出惠民举措 城市公园夜间延时开放";
const char* const kSampleBody =
    "<p>记者从多地园林部门获悉，为方便市民夏季纳凉休闲，部分城市公园将延长夜间开放时间。</p>\r\n"
    "<p>据介绍，延时开放期间公园将增加照明和安保力量，并安排志愿者做好引导服务。</p>\r\n"
    "<p>有关负责人表示，下一步将根据游客反馈，持续优化开放时段和服务内容。</p>";

} // namespace

void TextServiceWindow::buildUi()
{
    setWindowTitle(q("设置好分词和伪原创接口信息，主界面就能调用"));
    auto* root = new QVBoxLayout(this);

    // Which service the sample run and the folder processing use; copy and paste of the settings.
    auto* choice = new QHBoxLayout;
    auto* choiceBox = new QGroupBox(q("调用接口"), this);
    choiceBox->setLayout(choice);
    // The first service is checked by default, which matches the fallback in selection().
    radio(choiceBox, "单选框百度分词", "百度分词")->setChecked(true);
    radio(choiceBox, "单选框讯飞分词", "讯飞提词");
    radio(choiceBox, "单选框5118分词", "5118提词");
    radio(choiceBox, "单选框文章伪原创", "文章伪原创");
    // The radios are added to the row in the order they were created above.
    for (QRadioButton* r : choiceBox->findChildren<QRadioButton*>())
        choice->addWidget(r);
    choice->addStretch();
    choice->addWidget(button(choiceBox, "按钮复制配置", "复制配置"));
    choice->addWidget(button(choiceBox, "按钮粘贴配置", "粘贴配置"));
    root->addWidget(choiceBox);

    auto* groups = new QGridLayout;
    root->addLayout(groups);

    auto* baidu = new QGroupBox(q("百度分词(按词性完整拆分)"), this);
    auto* baiduForm = new QFormLayout(baidu);
    baiduForm->addRow(q("APPID:"), edit(baidu, "编辑框百度分词APPID", ""));
    baiduForm->addRow(q("APIKey:"), secretEdit(baidu, "编辑框百度分词APIKey"));
    baiduForm->addRow(q("SecretKey:"), secretEdit(baidu, "编辑框百度分词SecretKey"));
    baiduForm->addRow(q("分词目标:"), targetRow(baidu, "单选框百度", 0));
    QLabel* baiduLink = keyLink(baidu, "https://console.bce.baidu.com/ai/#/ai/nlp/overview/index");
    baiduForm->addRow(baiduLink);
    // The help label stays hidden until the pointer is over the link.
    m_hover->add(baiduLink, helpLabel(baidu, "百度分词：按词性把标题或内容完整拆分成词，用作关键词或标签。"
                                             "在百度智能云开通“词法分析”，填入应用的APPID、API Key和Secret Key。"));
    groups->addWidget(baidu, 0, 0);

    auto* iflytek = new QGroupBox(q("讯飞提词(浓缩提取)"), this);
    auto* iflytekForm = new QFormLayout(iflytek);
    iflytekForm->addRow(q("APPID:"), edit(iflytek, "编辑框讯飞分词APPID", ""));
    iflytekForm->addRow(q("APIKey:"), secretEdit(iflytek, "编辑框讯飞分词APIKey"));
    iflytekForm->addRow(q("提词目标:"), targetRow(iflytek, "单选框讯飞", 2));
    QLabel* iflytekLink = keyLink(iflytek, "https://console.xfyun.cn/services/ke");
    iflytekForm->addRow(iflytekLink);
    m_hover->add(iflytekLink, helpLabel(iflytek, "讯飞提词：从标题或内容中浓缩提取关键词，最多读取约7500个汉字。"
                                                 "在讯飞开放平台开通“关键词提取”，填入APPID和APIKey。"));
    groups->addWidget(iflytek, 0, 1);

    auto* core = new QGroupBox(q("5118提词(浓缩提取，侧重站长)"), this);
    auto* coreForm = new QFormLayout(core);
    coreForm->addRow(q("APIKey:"), secretEdit(core, "编辑框5118分词APIKey"));
    coreForm->addRow(q("提词目标:"), targetRow(core, "单选框5118", 2));
    QLabel* coreLink = keyLink(core, "https://www.5118.com/apistore");
    coreForm->addRow(coreLink);
    m_hover->add(coreLink, helpLabel(core, "5118提词：提取站长常用的核心词，最多读取约5000个汉字。"
                                           "在5118接口商城开通“核心词提取”，填入APIKey。"));
    groups->addWidget(core, 1, 0);

    auto* rewrite = new QGroupBox(q("文章伪原创"), this);
    auto* rewriteForm = new QFormLayout(rewrite);
    // The indices 0..2 must match the type numbers used by rewriteKeyName and refreshKeyBox.
    auto* type = combo(rewrite, "组合框伪原创类型", {"5118智能换词", "5118智能改写", "QuenbyAI伪原创"});
    // Index 2 (Quenby) is not offered in the list; a saved or pasted setting can still select it.
    if (auto* model = qobject_cast<QStandardItemModel*>(type->model()))
        model->item(2)->setEnabled(false);
    if (auto* view = qobject_cast<QListView*>(type->view()))
        view->setRowHidden(2, true);
    auto* version = combo(rewrite, "组合框Quenby伪原创版本", {"v1比较通顺", "v2原创度高", "v3原创最高"});
    // Hidden until refreshKeyBox shows it for type 2.
    version->hide();
    rewriteForm->addRow(q("伪原创类型:"), row({type, version}));
    // The name "标签9" is how refreshKeyBox finds this label to switch its caption between "APIKey:"
    // and "秘钥：".
    rewriteForm->addRow(named(label(rewrite, "APIKey:"), "标签9"), secretEdit(rewrite, "编辑框伪原创APIKey"));
    // These three are the group's only radio buttons, so they exclude each other. Keep is the
    // default, which selection() reports as mode 2.
    QRadioButton* keep = radio(rewrite, "单选框超出保留", "超出部分保留为原文");
    keep->setChecked(true);
    rewriteForm->addRow(q("超出字数:"), row({radio(rewrite, "单选框超出截断", "超出截断"),
                                             radio(rewrite, "单选框超出截断1", "不处理"), keep}));
    QCheckBox* titleToo = check(rewrite, "选择框同时伪原创标题", "同时伪原创标题");
    titleToo->setChecked(true);
    rewriteForm->addRow(q("增强选项:"), row({check(rewrite, "选择框失败跳过更新", "失败跳过更新"), titleToo}));
    QLabel* rewriteLink = keyLink(rewrite, "https://www.5118.com/apistore");
    rewriteForm->addRow(rewriteLink);
    // Empty here; refreshKeyBox fills in the text for the current rewriting type.
    m_rewriteHelp = helpLabel(rewrite, "");
    m_hover->add(rewriteLink, m_rewriteHelp);
    groups->addWidget(rewrite, 1, 1);

    // The services' addresses, one field per entry of the address table. A field left empty means
    // the default address, which its placeholder shows; the Quenby service has none.
    auto* addresses = new QGroupBox(q("接口地址（留空使用默认地址）"), this);
    auto* addressGrid = new QGridLayout(addresses);
    int at = 0;
    // The fields fill two per row. Example: the fourth entry (at=3) goes to row 1, with its label
    // in column 2 and its field in column 3.
    for (const ServiceHostField& f : serviceHostFields()) {
        auto* field = new QLineEdit(addresses);
        // Named by its settings key, which names no control kind: the window keeps it itself.
        field->setObjectName(toQ(f.key));
        // A default address whose first character is the terminator counts as none, and the
        // placeholder then asks for one to be filled in.
        field->setPlaceholderText(*f.defaultAddress ? toQ(f.defaultAddress)
                                                    : q("没有默认地址，使用前必须填写，例如 http://主机:端口"));
        field->setToolTip(toQ(std::string(f.services)));
        addressGrid->addWidget(new QLabel(toQ(std::string(f.key)) + q(":"), addresses), at / 2, (at % 2) * 2);
        addressGrid->addWidget(field, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    // Only the two field columns stretch; the label columns keep their natural width.
    addressGrid->setColumnStretch(1, 1);
    addressGrid->setColumnStretch(3, 1);
    groups->addWidget(addresses, 2, 0, 1, 2);

    // The sample run ("调用预览"); none of its controls is saved.
    auto* preview = new QGroupBox(q("调用预览"), this);
    auto* previewRow = new QHBoxLayout(preview);
    auto* source = new QVBoxLayout;
    source->addWidget(label(preview, "原文标题："));
    source->addWidget(edit(preview, "编辑框原始标题", kSampleTitle));
    source->addWidget(label(preview, "原文内容："));
    source->addWidget(named(new QPlainTextEdit(q(kSampleBody), preview), "编辑框原文内容"));
    previewRow->addLayout(source, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button(preview, "按钮粘贴原文", "粘贴"));
    buttons->addWidget(button(preview, "按钮开始调用", "开始调用"));
    buttons->addWidget(button(preview, "按钮复制结果", "复制"));
    buttons->addStretch();
    previewRow->addLayout(buttons);
    auto* result = new QVBoxLayout;
    result->addWidget(label(preview, "结果标题："));
    result->addWidget(edit(preview, "编辑框结果标题", ""));
    result->addWidget(label(preview, "结果内容："));
    result->addWidget(named(new QPlainTextEdit(preview), "编辑框结果内容"));
    previewRow->addLayout(result, 1);
    // Marks every named control of the preview group, including buttons, with the property that
    // excludes it from saving. A control added to the group later also needs the mark.
    for (QWidget* w : preview->findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            w->setProperty("persist", q("禁止保存"));
    root->addWidget(preview, 1);

    // Folder processing.
    auto* folderRow = row({label(this, "文件过滤:")}, false);
    // This default applies only until a saved value is loaded over it.
    folderRow->addWidget(edit(this, "编辑框5119智能原创文件过滤", "*.txt|*.htm|*.html"), 1);
    // This caption must stay exactly equal to kFolderIdle in TextServiceWindow.cpp, because
    // processFolder compares the button's text with it to tell idle from running.
    folderRow->addWidget(button(this, "按钮批量处理", " 选择本地目录批量处理.."));
    root->addLayout(folderRow);

    // The starting size of the window.
    resize(900, 780);
}

} // namespace sq
