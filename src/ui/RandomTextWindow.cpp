/*
 * Builds a window whose controls are found again by object name through control(), and which fills
 * a text box with random lines. open() loads the saved options only when the window is hidden, and
 * closeEvent writes them back under the window's section. generate() runs on the UI thread and
 * serves events between lines. A second click on the running button arrives inside that loop and
 * sets m_stop, while the other button stays disabled until the loop ends.
 */
#include "ui/RandomTextWindow.h"

#include "app/SettingsStore.h"
#include "batch/SiteImport.h"
#include "support/RandomText.h"
#include "support/TextModel.h"
#include "ui/ControlPersistence.h"
#include "ui/NamedControls.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>

namespace sq {

using namespace controls;

namespace {

// The order counts: the first three are ticked in the constructor, index 3 is read by
// generateLetters, and index 4 sits in the type row.
const char* const kChecks[] = {"选择框有数字", "选择框有小字母", "选择框有大字母", "选择框转为全角", "选择框转为繁体"};
// Index 0 is checked by default; generateChinese maps index 1 to type 1, index 2 to type 2, and
// anything else to 0.
const char* const kTypeRadios[] = {"单选框最常用", "单选框一般常用", "单选框次要常用"};
// Edit box and the key it is saved under.
const std::pair<const char*, const char*> kCounts[] = {
    {"编辑框字数1", "字数1"}, {"编辑框字数2", "字数2"}, {"编辑框组数", "组数"}};

} // namespace

RandomTextWindow::RandomTextWindow(SettingsStore& store, QWidget* parent) : QWidget(parent, Qt::Window), m_store(store)
{
    setWindowTitle(QStringLiteral("随机文本生成器"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(6);
    grid->addLayout(row({label(this, "每组字数："), edit(this, "编辑框字数1", "3", 50), label(this, "到"),
                         edit(this, "编辑框字数2", "5", 50), label(this, "个"), label(this, "    生成组数："),
                         edit(this, "编辑框组数", "100", 70)}),
                    0, 0);
    // A QButtonGroup is exclusive by default, so only one of the three radios stays checked.
    auto* types = new QButtonGroup(this);
    QRadioButton* common = radio(this, kTypeRadios[0], "最常用");
    common->setChecked(true);
    types->addButton(common);
    types->addButton(radio(this, kTypeRadios[1], "一般常用"));
    types->addButton(radio(this, kTypeRadios[2], "次要常用"));
    // The second and third radios are found again by name, so this relies on radio() giving them
    // the names in kTypeRadios.
    grid->addLayout(row({label(this, "汉字类型："), common, qobject_cast<QRadioButton*>(control(kTypeRadios[1])),
                         qobject_cast<QRadioButton*>(control(kTypeRadios[2])), check(this, kChecks[4], "转为繁体")}),
                    1, 0);
    grid->addLayout(
        row({label(this, "数母成分："), check(this, kChecks[0], "有数字"), check(this, kChecks[1], "有小字母"),
             check(this, kChecks[2], "有大字母"), check(this, kChecks[3], "转为全角")}),
        2, 0);
    // These ticks are the state open() starts from before it loads the saved options.
    for (int i = 0; i < 3; ++i)
        qobject_cast<QAbstractButton*>(control(kChecks[i]))->setChecked(true);
    QPushButton* chinese = button(this, "按钮生成汉字", "生成随机汉字");
    QPushButton* letters = button(this, "按钮生成数母", "生成随机数字字母");
    for (QPushButton* b : {chinese, letters})
        b->setMinimumWidth(130);
    grid->addLayout(row({chinese, letters, button(this, "按钮复制结果", "复制结果")}), 3, 0);
    m_result = named(new QPlainTextEdit(this), "编辑框结果");
    grid->addWidget(m_result, 4, 0);
    grid->setRowStretch(4, 1);
    resize(560, 460);

    connect(chinese, &QAbstractButton::clicked, this, [this] { generateChinese(); });
    connect(letters, &QAbstractButton::clicked, this, [this] { generateLetters(); });
    connect(qobject_cast<QAbstractButton*>(control("按钮复制结果")), &QAbstractButton::clicked, this,
            [this] { copyResult(); });
}

QWidget* RandomTextWindow::control(const char* name) const
{
    return findChild<QWidget*>(QString::fromUtf8(name));
}

bool RandomTextWindow::ticked(const char* name) const
{
    auto* b = qobject_cast<QAbstractButton*>(control(name));
    return b && b->isChecked();
}

QString RandomTextWindow::text(const char* name) const
{
    auto* e = qobject_cast<QLineEdit*>(control(name));
    return e ? e->text() : QString();
}

QString RandomTextWindow::result() const
{
    return m_result->toPlainText();
}

void RandomTextWindow::open()
{
    // Loading is skipped for a window that is already visible, so raising it again does not
    // overwrite options the user has changed but not yet saved.
    if (!isVisible()) {
        m_store.selectSection(fromQ(sectionName()));
        for (const char* name : kChecks)
            loadCheckBox(m_store, control(name));
        for (const char* name : kTypeRadios)
            loadRadio(m_store, control(name));
        for (const auto& [name, key] : kCounts) {
            auto* e = qobject_cast<QLineEdit*>(control(name));
            // The edit's current text is passed as the second argument, so the constructor's texts
            // ("3", "5", "100") stay when the key has nothing stored.
            e->setText(toQ(m_store.readText(fromQ(QString::fromUtf8(key)), fromQ(e->text()))));
        }
    }
    show();
    raise();
    activateWindow();
}

void RandomTextWindow::closeEvent(QCloseEvent* event)
{
    // All the writes below are made while one BatchScope on the store is held.
    SettingsStore::BatchScope batch(m_store);
    m_store.selectSection(fromQ(sectionName()));
    for (const char* name : kChecks)
        saveCheckBox(m_store, control(name));
    for (const char* name : kTypeRadios)
        saveRadio(m_store, control(name));
    for (const auto& [name, key] : kCounts)
        m_store.writeText(fromQ(QString::fromUtf8(key)), fromQ(text(name)));
    QWidget::closeEvent(event);
}

void RandomTextWindow::generateChinese()
{
    // Example: with the third radio checked, the first test fails and the second gives type 2.
    const int type = ticked(kTypeRadios[1]) ? 1 : ticked(kTypeRadios[2]) ? 2 : 0;
    const bool traditional = ticked("选择框转为繁体");
    generate(
        qobject_cast<QAbstractButton*>(control("按钮生成汉字")),
        qobject_cast<QAbstractButton*>(control("按钮生成数母")), QStringLiteral("生成随机汉字"),
        [type, traditional](int count, std::mt19937& rng) { return randomChineseText(count, type, traditional, rng); });
}

void RandomTextWindow::generateLetters()
{
    const bool fullWidth = ticked("选择框转为全角");
    const bool noDigits = !ticked("选择框有数字");
    const bool noLower = !ticked("选择框有小字母");
    const bool noUpper = !ticked("选择框有大字母");
    generate(
        qobject_cast<QAbstractButton*>(control("按钮生成数母")),
        qobject_cast<QAbstractButton*>(control("按钮生成汉字")), QStringLiteral("生成随机数字字母"),
        [=](int count, std::mt19937& rng) { return randomLetters(count, fullWidth, noDigits, noLower, noUpper, rng); });
}

void RandomTextWindow::generate(QAbstractButton* own, QAbstractButton* other, const QString& idle,
                                const LineMaker& line)
{
    // While a run goes on, the button shows a different text. So this branch is the stop click,
    // reached from inside the loop's processEvents, and the loop sees m_stop after its current
    // line.
    if (own->text() != idle) {
        own->setText(QStringLiteral("正在停止中"));
        m_stop = true;
        return;
    }
    m_stop = false;
    own->setText(QStringLiteral("点我停止生成"));
    other->setEnabled(false);
    const int min = decimalInt(fromQ(text("编辑框字数1")));
    const int max = decimalInt(fromQ(text("编辑框字数2")));
    const int groups = decimalInt(fromQ(text("编辑框组数")));
    // A fresh seed for each run, shared by the length draw and the line maker.
    std::mt19937 rng(std::random_device{}());
    std::string lines;
    // A group count of zero or less runs no iteration and leaves the result empty.
    for (int i = 1; i <= groups; ++i) {
        // This lets clicks and repaints happen between lines; without it the stop click could not
        // arrive until the loop had finished.
        QCoreApplication::processEvents();
        if (!lines.empty())
            lines += "\r\n";
        lines += line(randomBetween(min, max, rng), rng);
        // m_stop is checked after the line is appended, so a stopped run keeps every line made so
        // far, including the current one.
        if (m_stop)
            break;
    }
    // Lines are joined with "\r\n" and then turned into "\n" for the box; for example, three
    // groups "a\r\nb\r\nc" become "a\nb\nc".
    m_result->setPlainText(toQ(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    other->setEnabled(true);
    own->setText(idle);
}

void RandomTextWindow::copyResult()
{
    // This copies what the box shows now, including any edits the user made after generating.
    QGuiApplication::clipboard()->setText(m_result->toPlainText());
}

} // namespace sq
