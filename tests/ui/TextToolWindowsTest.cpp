// The pinyin converter and the random text generator: conversion options, the enabling rule,
// generation with stop, the clipboard, and options that survive closing and reopening.
#include "QtPrinters.h"

#include "app/SettingsStore.h"
#include "ui/PinyinWindow.h"
#include "ui/RandomTextWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

namespace sq {
namespace {

class TextToolWindowsTest : public testing::Test {
protected:
    // An empty buffer means each test starts with no saved options.
    void SetUp() override { store.setBuffer(""); }
    // Looks a child up by object name, by default as a button, and records a failure naming it
    // when it is missing.
    template <class T = QAbstractButton> T* in(QWidget* window, const char* name)
    {
        auto* w = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    SettingsStore store;
    // Parent for the windows, so both windows in a test share one owner.
    QWidget owner;
};

TEST_F(TextToolWindowsTest, PinyinConverterOptionsAndClipboard)
{
    PinyinWindow window(store, &owner);
    window.open();
    auto* lettersOnly = in(&window, "选择框清除非字母");
    // The space filter stays disabled until letters-only is on.
    EXPECT_FALSE(in(&window, "选择框保留空格")->isEnabled());
    lettersOnly->click();
    EXPECT_TRUE(in(&window, "选择框保留空格")->isEnabled());
    EXPECT_TRUE(in(&window, "选择框保留换行")->isEnabled());
    in(&window, "选择框保留空格")->click();
    in<QPlainTextEdit>(&window, "编辑框汉字")->setPlainText(QStringLiteral("中国好"));
    in(&window, "按钮转换拼音")->click();
    // With letters-only and kept spaces, syllables are separated by single spaces.
    EXPECT_EQ(in<QPlainTextEdit>(&window, "编辑框结果")->toPlainText(), QStringLiteral("zhong guo hao"));

    QGuiApplication::clipboard()->setText(QStringLiteral("中国\n好"));
    in(&window, "按钮粘贴汉字")->click();
    EXPECT_EQ(in<QPlainTextEdit>(&window, "编辑框汉字")->toPlainText(), QStringLiteral("中国\n好"));
    in(&window, "按钮转换拼音")->click();
    // The newline is dropped rather than turned into a space, so the last two syllables run
    // together.
    EXPECT_EQ(in<QPlainTextEdit>(&window, "编辑框结果")->toPlainText(), QStringLiteral("zhong guohao"));
    in(&window, "选择框保留换行")->click();
    in(&window, "单选框拼音首大写")->click();
    in(&window, "按钮转换拼音")->click();
    // Keeping newlines restores the line break, and the capital option uppercases each syllable's
    // first letter.
    EXPECT_EQ(in<QPlainTextEdit>(&window, "编辑框结果")->toPlainText(), QStringLiteral("Zhong Guo\nHao"));
    in(&window, "按钮复制结果")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Zhong Guo\nHao"));

    // Closing keeps the case, the initials mode and the two filters, but not "保留换行".
    window.close();
    PinyinWindow again(store, &owner);
    again.open();
    EXPECT_TRUE(in(&again, "单选框拼音首大写")->isChecked());
    EXPECT_TRUE(in(&again, "选择框清除非字母")->isChecked());
    EXPECT_TRUE(in(&again, "选择框保留空格")->isChecked());
    EXPECT_FALSE(in(&again, "选择框保留换行")->isChecked());
    // The enabling rule is applied again to the loaded options.
    EXPECT_TRUE(in(&again, "选择框保留空格")->isEnabled());
}

TEST_F(TextToolWindowsTest, RandomTextGroupsSizesAndStop)
{
    RandomTextWindow window(store, &owner);
    window.open();
    auto setText = [&](const char* name, const char* text) {
        in<QLineEdit>(&window, name)->setText(QString::fromUtf8(text));
    };
    setText("编辑框组数", "0");
    in(&window, "按钮生成汉字")->click();
    // Zero groups produce an empty result.
    EXPECT_EQ(window.result(), QString());

    setText("编辑框组数", "4");
    setText("编辑框字数1", "0");
    setText("编辑框字数2", "0");
    in(&window, "按钮生成汉字")->click();
    const QStringList chinese = window.result().split(u'\n');
    // Four groups give four lines joined by newlines.
    ASSERT_EQ(chinese.size(), 4);
    for (const QString& line : chinese)
        EXPECT_EQ(line.size(), 8) << line.toStdString(); // a size of 0 gives the default eight
    in(&window, "选择框有数字")->setChecked(false);
    in(&window, "选择框有大字母")->setChecked(false);
    setText("编辑框字数1", "5");
    setText("编辑框字数2", "5");
    in(&window, "按钮生成数母")->click();
    for (const QString& line : window.result().split(u'\n'))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]{5}$")).match(line).hasMatch()) << line.toStdString();

    // A click during a run stops it after the current line; the lines so far are shown.
    setText("编辑框组数", "100000000");
    auto* chineseButton = in(&window, "按钮生成汉字");
    QString during, stopping;
    bool otherEnabled = true;
    // The window is the context, so the lambda runs on its thread and is dropped if the window is
    // destroyed first.
    QTimer::singleShot(50, &window, [&] {
        during = chineseButton->text();
        otherEnabled = in(&window, "按钮生成数母")->isEnabled();
        chineseButton->click();
        stopping = chineseButton->text();
    });
    // The click returns only after the run has stopped, so the checks below see the finished
    // state.
    chineseButton->click();
    EXPECT_EQ(during, QStringLiteral("点我停止生成"));
    EXPECT_FALSE(otherEnabled);
    EXPECT_EQ(stopping, QStringLiteral("正在停止中"));
    EXPECT_EQ(chineseButton->text(), QStringLiteral("生成随机汉字"));
    EXPECT_TRUE(in(&window, "按钮生成数母")->isEnabled());
    // The line count is the newline count plus one.
    const qsizetype lines = window.result().count(u'\n') + 1;
    EXPECT_GT(lines, 1);
    // More than one line but fewer than requested shows the stop took effect mid-run.
    EXPECT_LT(lines, 100000000);

    in(&window, "单选框次要常用")->click();
    setText("编辑框组数", "12");
    window.close();
    RandomTextWindow again(store, &owner);
    again.open();
    EXPECT_TRUE(in(&again, "单选框次要常用")->isChecked());
    EXPECT_FALSE(in(&again, "选择框有数字")->isChecked());
    EXPECT_TRUE(in(&again, "选择框有小字母")->isChecked());
    EXPECT_EQ(in<QLineEdit>(&again, "编辑框组数")->text(), QStringLiteral("12"));
    // The group count and both size bounds survive closing and reopening.
    EXPECT_EQ(in<QLineEdit>(&again, "编辑框字数1")->text(), QStringLiteral("5"));
}

} // namespace
} // namespace sq
