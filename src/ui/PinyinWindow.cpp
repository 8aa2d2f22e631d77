/*
 * Builds a separate top-level window with an input box, a result box, four case radios in a group
 * box, four option check boxes and three buttons, and looks each one up again by object name
 * through control(). open() loads the saved ticks from the store's section only while the window
 * is hidden, and closeEvent writes them back in one batch. convert() gathers the ticks into
 * PinyinToolOptions and converts line endings on the way into pinyinToolText and back.
 * applyEnablingRule ties the two keep boxes to the letters-only box.
 */
#include "ui/PinyinWindow.h"

#include "app/SettingsStore.h"
#include "batch/TextTools.h"
#include "support/TextModel.h"
#include "ui/ControlPersistence.h"
#include "ui/NamedControls.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace sq {

using namespace controls;

namespace {

// The order matters: convert() maps index i to caseMode i + 1, and savedControls stores the radios
// in this order.
const char* const kCaseRadios[] = {"单选框首字母大写", "单选框拼音首大写", "单选框全部大写", "单选框全部小写"};

} // namespace

// Qt::Window keeps it a separate top-level window although it has a parent; the store is held by
// reference, so it must outlive the window.
PinyinWindow::PinyinWindow(SettingsStore& store, QWidget* parent) : QWidget(parent, Qt::Window), m_store(store)
{
    setWindowTitle(QStringLiteral("汉字拼音转换器"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    m_input = named(new QPlainTextEdit(this), "编辑框汉字");
    m_input->setPlaceholderText(QStringLiteral("在这里输入或粘贴汉字"));
    m_result = named(new QPlainTextEdit(this), "编辑框结果");
    grid->addWidget(label(this, "汉字："), 0, 0);
    grid->addWidget(label(this, "拼音："), 0, 1);
    grid->addWidget(m_input, 1, 0);
    grid->addWidget(m_result, 1, 1);

    auto* options = new QHBoxLayout;
    auto* cases = new QGroupBox(QStringLiteral("大小写"), this);
    auto* caseRow = new QHBoxLayout(cases);
    const char* captions[] = {"首字母大写", "拼音首大写", "全部大写", "全部小写"};
    for (int i = 0; i < 4; ++i)
        caseRow->addWidget(radio(cases, kCaseRadios[i], captions[i]));
    // "全部小写" is ticked as the default until open() loads saved ticks; the four radios share the
    // group box as parent, so Qt's auto-exclusivity keeps at most one ticked.
    qobject_cast<QAbstractButton*>(control("单选框全部小写"))->setChecked(true);
    options->addWidget(cases);
    options->addWidget(check(this, "选择框首拼模式", "首拼模式"));
    options->addWidget(check(this, "选择框清除非字母", "清除非字母"));
    options->addWidget(check(this, "选择框保留空格", "保留空格"));
    options->addWidget(check(this, "选择框保留换行", "保留换行"));
    options->addStretch(1);
    grid->addLayout(options, 2, 0, 1, 2);

    // The paste button is kept in a variable and connected directly, while the other buttons are
    // found again by name.
    QPushButton* paste = button(this, "按钮粘贴汉字", "粘贴\n汉字");
    grid->addLayout(row({paste, button(this, "按钮转换拼音", "转换拼音"), button(this, "按钮复制结果", "复制结果")}), 3,
                    0, 1, 2);
    // Row 1, which holds the two text boxes, takes all extra height.
    grid->setRowStretch(1, 1);
    resize(720, 420);

    connect(qobject_cast<QAbstractButton*>(control("按钮转换拼音")), &QAbstractButton::clicked, this,
            [this] { convert(); });
    connect(qobject_cast<QAbstractButton*>(control("按钮复制结果")), &QAbstractButton::clicked, this,
            [this] { copyResult(); });
    connect(paste, &QAbstractButton::clicked, this, [this] { pasteInput(); });
    // Connected to clicked, which setChecked does not emit, so open() must run applyEnablingRule
    // itself after loading ticks.
    connect(qobject_cast<QAbstractButton*>(control("选择框清除非字母")), &QAbstractButton::clicked, this,
            [this] { applyEnablingRule(); });
    // Letters-only starts unticked, so both keep boxes start disabled.
    applyEnablingRule();
}

// findChild searches all descendants, so the radios inside the group box are found too; an unknown
// name gives null.
QWidget* PinyinWindow::control(const char* name) const
{
    return findChild<QWidget*>(QString::fromUtf8(name));
}

bool PinyinWindow::ticked(const char* name) const
{
    auto* b = qobject_cast<QAbstractButton*>(control(name));
    return b && b->isChecked();
}

QList<QWidget*> PinyinWindow::savedControls() const
{
    QList<QWidget*> saved;
    for (const char* name : kCaseRadios)
        saved << control(name);
    for (const char* name : {"选择框首拼模式", "选择框保留空格", "选择框清除非字母"})
        saved << control(name);
    return saved;
}

// Loading only while hidden means a second open() on a visible window keeps ticks the user has not
// yet saved.
void PinyinWindow::open()
{
    if (!isVisible()) {
        m_store.selectSection(fromQ(sectionName()));
        for (QWidget* w : savedControls())
            loadCheckBox(m_store, w);
        applyEnablingRule();
    }
    show();
    raise();
    activateWindow();
}

// The batch groups the seven writes; they happen on every close, changed or not.
void PinyinWindow::closeEvent(QCloseEvent* event)
{
    SettingsStore::BatchScope batch(m_store);
    m_store.selectSection(fromQ(sectionName()));
    for (QWidget* w : savedControls())
        saveCheckBox(m_store, w);
    QWidget::closeEvent(event);
}

void PinyinWindow::applyEnablingRule()
{
    const bool on = ticked("选择框清除非字母");
    control("选择框保留换行")->setEnabled(on);
    control("选择框保留空格")->setEnabled(on);
}

void PinyinWindow::convert()
{
    PinyinToolOptions options;
    options.caseMode = 0;
    // caseMode stays 0 when no radio is ticked; with "全部大写" ticked it becomes 3.
    for (int i = 0; i < 4; ++i)
        if (ticked(kCaseRadios[i]))
            options.caseMode = i + 1;
    options.initialsOnly = ticked("选择框首拼模式");
    options.lettersOnly = ticked("选择框清除非字母");
    options.keepSpaces = ticked("选择框保留空格");
    options.keepBreaks = ticked("选择框保留换行");
    // The box edits with LF; the conversion reads lines ended by CR LF.
    const QString input = m_input->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    // Converts CR LF back to LF, since the box edits with LF.
    m_result->setPlainText(
        toQ(pinyinToolText(fromQ(input), options)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void PinyinWindow::copyResult()
{
    QGuiApplication::clipboard()->setText(m_result->toPlainText());
}

void PinyinWindow::pasteInput()
{
    m_input->setPlainText(QGuiApplication::clipboard()->text());
}

} // namespace sq
