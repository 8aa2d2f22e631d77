// The list buttons of the profile editor: the text dialog for a list, and the questions that share
// one list file with all profiles or hand several list files out, one per profile.
#include "app/ProfileFields.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"
#include "ui/TextListDialog.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>

namespace sq {

namespace {

// One row per list button. listName goes into the dialog texts. button is the control whose "tag"
// property holds the list. note and purpose extend the prompt when they are not empty. field names
// the profile member that receives a file path.
struct ListKind {
    const char* listName;
    const char* button;
    const char* note;
    const char* purpose;
    const char* field;
    // Fields set together with a list path: member name and value.
    std::vector<std::pair<const char*, FieldValue>> together;
};

const std::vector<ListKind>& listKinds()
{
    // The position in this vector is the kindIndex of editProfileList, which treats index 2 as the
    // author list and index 4 as the tail keyword list.
    static const std::vector<ListKind> kinds = {
        {"关键词", "按钮输入关键词组", "", "", "keywordGroup", {{"keywordMode", 0}}},
        {"标签", "按钮输入标签组", "", "", "tagGroup", {{"tagMode", 0}}},
        {"文章作者", "按钮输入作者组", "", "", "authorGroup", {}},
        {"正文关键词", "按钮输入关键词列表", "支持锚文本等HTML代码", "文章随机位置插入", "bodyKeywordList",
         {{"bodyKeywordInsert", true}}},
        {"尾部关键词", "按钮输入尾部关键词列表", "支持锚文本等HTML代码", "在文章尾部插入", "tailKeywordList",
         {{"tailKeywordInsert", true}, {"tailArticleBlock", false}}},
        {"标题关键词", "按钮输入标题关键词列表", "", "在文章标题中插入", "titleKeywordList",
         {{"titleKeywordInsert", true}}},
        {"指定标题", "按钮输入标题列表", "", "指定文章标题（即不使用文章本身标题）", "customTitleList",
         {{"customTitles", true}}},
    };
    return kinds;
}

// The dialog edits with LF; the profile keeps CR LF between items.
QString toDialogText(const QString& held)
{
    QString t = held;
    // For example, "a\r\nb" becomes "a\nb".
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString fromDialogText(const QString& text)
{
    QString t = text;
    // CR LF is folded to LF first, so no item gets a doubled CR: "a\r\nb\nc" becomes
    // "a\r\nb\r\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.replace(u'\n', QStringLiteral("\r\n"));
}

bool isExistingFile(const QString& line)
{
    // An empty line is never a file; a relative name is resolved against the current directory.
    return !line.isEmpty() && QFileInfo(line).isFile();
}

} // namespace

void MainWindow::editProfileList(int kindIndex)
{
    // An index outside the table is ignored without a message.
    if (kindIndex < 0 || kindIndex >= static_cast<int>(listKinds().size()))
        return;
    const ListKind& kind = listKinds()[static_cast<std::size_t>(kindIndex)];
    // The named button, and the author edit box for the author list, are dereferenced without
    // checks, so they must exist.
    QWidget* button = control(QString::fromUtf8(kind.button));
    auto* authorEdit = qobject_cast<QLineEdit*>(control(QStringLiteral("编辑框作者组")));
    const bool isAuthor = kindIndex == 2;
    // The author list lives in its edit box; the button carries it while the dialog is open.
    auto setHeld = [&](const QString& text) {
        button->setProperty("tag", text);
        if (isAuthor)
            authorEdit->setText(text);
    };
    // For authors, the edit box's text is copied into the tag first, so the dialog starts from
    // what was typed there.
    if (isAuthor)
        button->setProperty("tag", authorEdit->text());

    TextDialogParams params;
    params.initialText = toDialogText(button->property("tag").toString());
    params.inputMode = true;
    params.extraButtons = 2;

    auto* blocks = qobject_cast<QAbstractButton*>(control(QStringLiteral("选择框尾部调用文章块")));
    // With the tail list and its article-block box checked, the dialog edits a list of article
    // paths, which is stored as entered; none of the file questions below are asked.
    if (kindIndex == 4 && blocks && blocks->isChecked()) {
        params.caption = QStringLiteral("输入路径列表：");
        params.prompt = QStringLiteral("一行一个文章路径或文件夹路径，在更新文章时将根据分块符分割这些外部文章为多块，"
                                       "随机调用，在文章尾部插入");
        const TextDialogResult r = editTextDialog(this, params);
        if (r.ok)
            setHeld(fromDialogText(r.text));
        return;
    }

    const QString listName = QString::fromUtf8(kind.listName);
    QString prompt = QStringLiteral("一行一个内容");
    // An empty C string fails these tests. For example, 正文关键词 has both a note and a purpose,
    // giving 一行一个内容，支持锚文本等HTML代码，文章随机位置插入.
    if (*kind.note)
        prompt += QStringLiteral("，") + QString::fromUtf8(kind.note);
    if (*kind.purpose)
        prompt += QStringLiteral("，") + QString::fromUtf8(kind.purpose);
    else
        prompt += QStringLiteral("，在更新文章时读取随机的几个内容设置为") + listName + QStringLiteral("选项");
    prompt += QStringLiteral("\r\n如果输入的是txt文件路径，则从该文件读取") + listName + QStringLiteral("数据。");
    params.prompt = prompt;
    params.caption = QStringLiteral("输入") + listName + QStringLiteral("列表：");

    const TextDialogResult r = editTextDialog(this, params);
    if (!r.ok)
        return;
    const QString result = fromDialogText(r.text);
    // The edited text is stored before any file check, so answering no to a question below still
    // leaves the typed lines in place.
    setHeld(result);

    // Only the first line decides whether the text is a path, and split always returns at least
    // one element, so lines[0] exists.
    const QStringList lines = toDialogText(result).split(u'\n');
    if (lines.isEmpty() || !isExistingFile(lines[0]))
        return;

    const ProfileField* field = findProfileField(kind.field);
    auto givePath = [&](SiteProfile& p, const QString& path) {
        // Writes the path, then every field of together; for example, the tail keyword list also
        // sets tailKeywordInsert to true and tailArticleBlock to false.
        setField(p, *field, fromQ(path));
        for (const auto& [member, value] : kind.together)
            setField(p, *findProfileField(member), value);
    };
    // The shown profile's editor follows the fields switched on with the path, so that the next
    // commit of the editor does not switch them off again for that one profile.
    auto showTogether = [&]() {
        // Without a valid shown profile, the editor is not refreshed.
        if (!m_sites.valid(m_sites.shownIndex))
            return;
        for (const auto& [member, value] : kind.together)
            showField(m_sites.at(m_sites.shownIndex), *findProfileField(member));
        applyEnablingRules();
    };

    // A second existing file makes this the hand-out case. Existing-file lines go to profiles 0,
    // 1, 2 and so on in order, other lines are skipped, and files beyond the profile count are
    // dropped. For example, three files over five profiles set profiles 0 to 2 and leave 3 and 4
    // untouched.
    if (lines.size() > 1 && isExistingFile(lines[1])) {
        const QString question = QStringLiteral("检测到你输入的") + listName +
                                 QStringLiteral("数据是多个txt文件路径，将从这些文件中读取") + listName +
                                 QStringLiteral("数据，并且会自动分发这些文件路径到每个站点各自一个路径。\r\n\r\n"
                                                "点击【是】开始分发，点击【否】则输入的批量路径无效。");
        if (prompter().ask(this, question, PromptButtons::YesNo, programName(), PromptIcon::Question) !=
            PromptAnswer::Yes)
            return;
        // Cleared first, then set only if the current profile got a path, so the button holds that
        // profile's own file and not the whole list.
        setHeld(QString());
        int k = 0;
        for (const QString& line : lines) {
            if (!isExistingFile(line))
                continue;
            if (k >= m_sites.count())
                break;
            givePath(m_sites.at(k), line);
            if (k == m_sites.currentIndex)
                setHeld(line);
            ++k;
        }
        m_sites.settingsDirty = true;
        showTogether();
        return;
    }

    // In the single-file case the held text is cut to that first line even when the answer is no.
    setHeld(lines[0]);
    const QString question = QStringLiteral("检测到你输入的") + listName +
                             QStringLiteral("数据是一个txt文件路径，将从该文件中读取") + listName +
                             QStringLiteral("数据。\r\n\r\n是否需要将所有站点的") + listName +
                             QStringLiteral("设置共用该路径？也可以后续自行设置，只要路径相同就共用数据，不再重复读取");
    if (prompter().ask(this, question, PromptButtons::YesNo, programName(), PromptIcon::Question) !=
        PromptAnswer::Yes)
        return;
    // A yes gives every profile the same path and its together fields.
    for (int i = 0; i < m_sites.count(); ++i)
        givePath(m_sites.at(i), lines[0]);
    m_sites.settingsDirty = true;
    showTogether();
}

} // namespace sq
