/*
 * Tests the text list dialog and its editTextDialog entry point against a scripted prompter that
 * stands in for every file picker, message and question. Each test queues the prompts it expects
 * (open files, message, ask, edit text) before the click that raises them, then checks the
 * dialog's text box, result and the recorded prompts. SetUp installs the prompter globally and
 * TearDown fails the test if any prompt went unexpected or any queued answer was left unused. The
 * last test checks only the pipe-to-Qt file filter conversion.
 */
#include "QtPrinters.h"

#include "ui/Prompter.h"
#include "ui/TextListDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace sq {
namespace {

// Each test gets its own prompter and temporary directory, so scripted answers and written files
// never carry over between tests.
class TextListDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The prompter has to be installed before the dialog is built, since the dialog reaches it
        // globally rather than through its parameters.
        prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(prompter);
    }
    void TearDown() override
    {
        // All recorded prompt errors are joined with newlines so one failure message lists every
        // unexpected prompt.
        EXPECT_TRUE(prompter->errors().isEmpty()) << prompter->errors().join(u'\n').toStdString();
        // A queued answer that no prompt consumed also fails the test, which catches a button that
        // silently did nothing.
        EXPECT_TRUE(prompter->scriptDone());
        // Cleared so the next test cannot reach this test's prompter.
        setPrompter(nullptr);
    }
    static QPushButton* button(QDialog& d, const char* name)
    {
        // findChild returns nullptr when no child has that object name.
        return d.findChild<QPushButton*>(QString::fromUtf8(name));
    }
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        // Files go into the QTemporaryDir, which removes them when the fixture is destroyed.
        const QString p = dir.filePath(QString::fromUtf8(name));
        QFile f(p);
        // A failed open is recorded as a test failure, but the path is still returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    std::shared_ptr<ScriptedPrompter> prompter;
    QTemporaryDir dir;
};

TEST_F(TextListDialogTest, ButtonsEditTheText)
{
    TextDialogParams p;
    // With 3 the two import buttons are shown, as the checks below confirm; the next test leaves
    // the value at its default and they stay hidden.
    p.extraButtons = 3;
    TextListDialog d(p);
    d.show();
    EXPECT_TRUE(button(d, "按钮内容")->isVisible());
    EXPECT_TRUE(button(d, "按钮文件名")->isVisible());

    const QString a = writeFile("a.txt", "first");
    const QString b = writeFile("b.txt", QByteArray("\xC4\xE3\xBA\xC3"));  // GBK bytes of 你好
    prompter->expectOpenFiles({a, b});
    button(d, "按钮文件名")->click();
    // The paths come back joined by a single newline, in the order the prompter returned them.
    EXPECT_EQ(d.textBox()->toPlainText(), a + u'\n' + b);
    EXPECT_EQ(prompter->asked().back().text, QStringLiteral("选择多个文件，将导入其文件路径"));

    button(d, "按钮清空")->click();
    EXPECT_EQ(d.textBox()->toPlainText(), QString());
    // The missing file sits between the two real ones and no message is queued, so it must be
    // skipped without any prompt.
    prompter->expectOpenFiles({a, dir.filePath(QStringLiteral("missing.txt")), b});
    button(d, "按钮内容")->click();
    // The second file's bytes are decoded as GBK, while the ASCII "first" reads the same in any
    // encoding.
    EXPECT_EQ(d.textBox()->toPlainText(), QStringLiteral("first\n你好"));

    // Restoring with an empty initial text shows a message instead of changing the box, so the
    // expectation is queued before the click.
    prompter->expectMessage();
    button(d, "按钮恢复")->click();  // the initial text is empty
    EXPECT_EQ(prompter->asked().back().text, QStringLiteral("启动值为空！"));
    EXPECT_EQ(prompter->asked().back().caption, QStringLiteral("Korvel："));

    button(d, "按钮确定")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Accepting keeps the box's text as the dialog's result text.
    EXPECT_EQ(d.resultText(), QStringLiteral("first\n你好"));
}

TEST_F(TextListDialogTest, ClosingWithChangedTextAsks)
{
    TextDialogParams p;
    p.initialText = QStringLiteral("start");
    TextListDialog d(p);
    d.show();
    EXPECT_FALSE(button(d, "按钮内容")->isVisible());
    d.textBox()->setPlainText(QStringLiteral("changed"));
    // Answering No to the discard question cancels the close, so the dialog stays visible.
    prompter->expectAsk(PromptAnswer::No);
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter->asked().back().text, QStringLiteral("内容已被改动，是否要放弃？"));
    button(d, "按钮恢复")->click();
    EXPECT_EQ(d.textBox()->toPlainText(), QStringLiteral("start"));
    d.textBox()->setPlainText(QStringLiteral("again"));
    // Yes lets the close through, and the dialog ends as Rejected even though the text changed.
    prompter->expectAsk(PromptAnswer::Yes);
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(TextListDialogTest, InformationModeAndLayout)
{
    TextDialogParams p;
    p.inputMode = false;
    p.initialText = QStringLiteral("details");
    // 300 characters are enough to force the prompt to wrap across several lines at this width.
    p.prompt = QString(300, QChar(u'字'));
    p.width = 400;
    p.height = 300;
    TextListDialog d(p);
    d.show();
    EXPECT_FALSE(button(d, "按钮确定")->isVisible());
    EXPECT_TRUE(d.textBox()->isReadOnly());
    QPushButton* close = button(d, "按钮取消");
    EXPECT_EQ(close->text(), QStringLiteral("关闭(&G)"));
    EXPECT_TRUE(close->isDefault());
    // The dialog comes out 10 pixels larger in each direction than the requested size: 400×300
    // gives 410×310.
    EXPECT_EQ(d.size(), QSize(410, 310));
    // The long prompt gets the lines it needs, the text box fills the rest above the buttons.
    const QWidget* prompt = d.findChild<QWidget*>(QStringLiteral("编辑框提示"));
    EXPECT_GT(prompt->height(), 3 * prompt->fontMetrics().height());
    // geometry().bottom() is the last pixel row, so the box starts one pixel after it plus one
    // margin.
    EXPECT_EQ(d.textBox()->y(), prompt->geometry().bottom() + 1 + p.margin);
    EXPECT_LT(d.textBox()->geometry().bottom(), close->y());
    // right() is inclusive, so the button's right edge sits exactly one margin inside the dialog's
    // width.
    EXPECT_EQ(close->geometry().right(), d.width() - p.margin - 1);
    d.close();  // information mode never asks
}

TEST_F(TextListDialogTest, EditTextDialogDefaults)
{
    // editTextDialog goes through the prompter, so this scripted answer is what it returns.
    prompter->expectEditText(true, QStringLiteral("x"));
    TextDialogParams p;
    TextDialogResult r = editTextDialog(nullptr, p);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(prompter->asked().back().text, QStringLiteral("请输入数据："));
    EXPECT_EQ(prompter->asked().back().caption, QStringLiteral("输入："));

    prompter->expectEditText(true, QStringLiteral("x"));
    p.inputMode = false;
    r = editTextDialog(nullptr, p);
    // The same scripted answer is given again, only the mode differs.
    EXPECT_FALSE(r.ok);  // only input mode gives ok
    EXPECT_EQ(prompter->asked().back().text, QStringLiteral("以下为信息详情："));
    EXPECT_EQ(prompter->asked().back().caption, QStringLiteral("信息："));
}

TEST(PrompterFilter, PipeFiltersBecomeQtFilters)
{
    // Each "name|patterns" pair becomes "name (patterns)" with ';' turned into spaces, and the
    // pairs are joined by ";;".
    EXPECT_EQ(toQtFilter(QStringLiteral("文本文本|*.txt;*.ini|全部文件|*.*")),
              QStringLiteral("文本文本 (*.txt *.ini);;全部文件 (*.*)"));
}

} // namespace
} // namespace sq
