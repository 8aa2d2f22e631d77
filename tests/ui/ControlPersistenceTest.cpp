/*
 * Checks persistControls, which walks a window's controls and, by mode, does one of five things:
 * saves their values into a SettingsStore section keyed by object name, loads them back, writes
 * them out as one separator-joined text, reads such a text back, or builds a fingerprint string.
 * Controls marked through the persist property are skipped or sent elsewhere. Labels and controls
 * inside owned dialog windows are left out. PersistFilter narrows the walk by parent or by name.
 * Each test starts from an empty in-memory store.
 */
#include "QtPrinters.h"

#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/ControlPersistence.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace sq {
namespace {

// A small window with one control of each kind, one label, one control kept out of saving and
// one control inside a group.
struct Form {
    // Every control below is created as a child of window, directly or through group, so
    // destroying window deletes them all.
    QWidget window;
    QLineEdit* edit = new QLineEdit(QStringLiteral("form"), &window);
    QLineEdit* noSave = new QLineEdit(QStringLiteral("keep"), &window);
    QLineEdit* bytesEdit = new QLineEdit(QStringLiteral("raw"), &window);
    QLabel* label = new QLabel(QStringLiteral("label"), &window);
    QCheckBox* check = new QCheckBox(&window);
    QRadioButton* radio = new QRadioButton(&window);
    QComboBox* dropDown = new QComboBox(&window);
    QComboBox* editable = new QComboBox(&window);
    QPushButton* button = new QPushButton(&window);
    QListWidget* checkList = new QListWidget(&window);
    QGroupBox* group = new QGroupBox(&window);
    QLineEdit* inGroup = new QLineEdit(QStringLiteral("grouped"), group);
    CategoryTree* tree = new CategoryTree(&window);

    Form()
    {
        edit->setObjectName(QStringLiteral("编辑框名称"));
        noSave->setObjectName(QStringLiteral("编辑框不存"));
        // Marked not to be saved. The tests expect its key to be absent after Save, and its text
        // to be unchanged after Load and TextIn.
        noSave->setProperty("persist", QStringLiteral("禁止保存"));
        bytesEdit->setObjectName(QStringLiteral("编辑框字节"));
        // Marked for byte storage. With an in-memory store nothing of it lands in the text, while
        // a file-bound store carries it through.
        bytesEdit->setProperty("persist", QStringLiteral("字节集方式"));
        label->setObjectName(QStringLiteral("标签说明"));
        check->setObjectName(QStringLiteral("选择框开关"));
        radio->setObjectName(QStringLiteral("单选框甲"));
        radio->setAutoExclusive(false);
        dropDown->setObjectName(QStringLiteral("组合框方式"));
        dropDown->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        editable->setObjectName(QStringLiteral("组合框自由"));
        // Editable, so its typed text is stored under the name plus the .内容 suffix, not as an
        // index.
        editable->setEditable(true);
        button->setObjectName(QStringLiteral("按钮数据"));
        checkList->setObjectName(QStringLiteral("选择列表框站点"));
        inGroup->setObjectName(QStringLiteral("编辑框组内"));
        tree->setObjectName(QStringLiteral("树型框"));
    }
};

class ControlPersistenceTest : public testing::Test {
protected:
    // Empties the buffer so that every test starts with no section and no keys.
    void SetUp() override { store.setBuffer(""); }
    // Every key lives in section 节. An absent key yields <missing>, which sets "not written" apart
    // from an empty value.
    std::string read(const char* key) { return store.readValue(fromUtf8("节"), fromUtf8(key), "<missing>"); }
    SettingsStore store;
};

TEST_F(ControlPersistenceTest, SaveWritesEachKindUnderItsKeyAndSkipsTheRest)
{
    Form f;
    f.check->setChecked(true);
    f.dropDown->setCurrentIndex(2);
    f.editable->setEditText(QStringLiteral("自由文本"));
    f.button->setProperty("tag", QStringLiteral("甲\r\n乙"));
    auto* item = new QListWidgetItem(QStringLiteral("a.com(u)"), f.checkList);
    item->setCheckState(Qt::Checked);
    // Save walks every control of f.window, including those nested in the group, and writes into
    // section 节.
    persistControls(&f.window, PersistMode::Save, &store, QStringLiteral("节"));

    EXPECT_EQ(read("编辑框名称"), "form");
    EXPECT_EQ(read("编辑框不存"), "<missing>");
    EXPECT_EQ(read("标签说明"), "<missing>");
    EXPECT_EQ(read("编辑框字节"), "<missing>");  // bytes go to a side file, not the text
    // A check box stores SettingsStore's text for a bool. A plain drop-down stores its current
    // index, here 2 for the third item.
    EXPECT_EQ(read("选择框开关"), SettingsStore::boolToStored(true));
    EXPECT_EQ(read("组合框方式"), "2");
    EXPECT_EQ(read("组合框自由.内容"), fromUtf8("自由文本"));
    // A button's tag property goes under the .标记 suffix and is encoded by textToStored, so its CR
    // LF stays inside one value.
    EXPECT_EQ(read("按钮数据.标记"), SettingsStore::textToStored(fromUtf8("甲\r\n乙")));
    // A check list is stored per item as its text, a 0 and the stored form of its check, joined by
    // {G}.
    EXPECT_EQ(toQ(read("选择列表框站点")), QStringLiteral("a.com(u){G}0{G}真"));
    EXPECT_EQ(read("编辑框组内"), "grouped");
}

TEST_F(ControlPersistenceTest, ControlsOfOwnedWindowsAreNotPartOfTheWindow)
{
    Form f;
    // A Qt::Dialog child is a separate window, so its line edit is not saved even though it
    // descends from f.window.
    auto* dialog = new QWidget(&f.window, Qt::Dialog);
    auto* foreign = new QLineEdit(QStringLiteral("dialog"), dialog);
    foreign->setObjectName(QStringLiteral("编辑框对话框"));
    persistControls(&f.window, PersistMode::Save, &store, QStringLiteral("节"));
    EXPECT_EQ(read("编辑框对话框"), "<missing>");
    EXPECT_EQ(read("编辑框名称"), "form");
}

TEST_F(ControlPersistenceTest, AMultiLineBoxKeepsItsLinesInOneStoredValue)
{
    QWidget window;
    auto* box = new QPlainTextEdit(QStringLiteral("甲\n乙\n"), &window);
    box->setObjectName(QStringLiteral("编辑框列表"));
    persistControls(&window, PersistMode::Save, &store, QStringLiteral("节"));
    // One line in the file: the value's line ends are stored as CR LF, never as bare line feeds.
    EXPECT_EQ(read("编辑框列表"), SettingsStore::textToStored(fromUtf8("甲\r\n乙\r\n")));
    const std::string file = store.buffer();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1); // the header's line end only
    box->clear();
    // Load turns the stored CR LF back into the box's line feeds, giving back the original text.
    persistControls(&window, PersistMode::Load, &store, QStringLiteral("节"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("甲\n乙\n"));
}

TEST_F(ControlPersistenceTest, LoadRestoresValuesAndLeavesMissingKeysAlone)
{
    // The buffer holds a value for the no-save control, and Load must still ignore it.
    store.setBuffer(fromUtf8("[节]\r\n编辑框名称=loaded\r\n编辑框不存=ignored\r\n组合框方式=1\r\n组合框自由.内容=写入\r\n"
                             "选择框开关=") +
                    SettingsStore::boolToStored(true) + "\r\n");
    Form f;
    f.radio->setChecked(true);
    // Neither the radio nor inGroup has a key in the buffer, so both must keep what they had.
    persistControls(&f.window, PersistMode::Load, &store, QStringLiteral("节"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("loaded"));
    EXPECT_EQ(f.noSave->text(), QStringLiteral("keep"));
    EXPECT_EQ(f.dropDown->currentText(), QStringLiteral("二"));
    EXPECT_EQ(f.editable->currentText(), QStringLiteral("写入"));
    EXPECT_TRUE(f.check->isChecked());
    EXPECT_TRUE(f.radio->isChecked());  // no key: unchanged
    EXPECT_EQ(f.inGroup->text(), QStringLiteral("grouped"));
}

TEST_F(ControlPersistenceTest, ParentAndNameFilters)
{
    Form f;
    PersistFilter outside;
    // Excluding the group drops every control beneath it, while the controls beside it are still
    // saved.
    outside.excludeParents = {f.group};
    persistControls(&f.window, PersistMode::Save, &store, QStringLiteral("节"), outside);
    EXPECT_EQ(read("编辑框组内"), "<missing>");
    EXPECT_EQ(read("编辑框名称"), "form");

    PersistFilter inside;
    inside.includeParents = {f.group};
    // With only the group included, inGroup is the sole control. TextOut gives its value followed
    // by the ┊*┊ separator, which also ends the text.
    EXPECT_EQ(persistControls(&f.window, PersistMode::TextOut, nullptr, QString(), inside),
              QStringLiteral("grouped┊*┊"));
    PersistFilter only;
    only.useIncludeNames = true;
    only.includeNames = {QStringLiteral("选择框开关"), QStringLiteral("组合框方式")};
    // The name list keeps just the check box and the drop-down. The output is the unchecked box's
    // stored text, then index 0, each followed by the separator.
    EXPECT_EQ(persistControls(&f.window, PersistMode::TextOut, nullptr, QString(), only), QStringLiteral("假┊*┊0┊*┊"));
}

TEST_F(ControlPersistenceTest, FingerprintChangesExactlyWithAValue)
{
    Form f;
    // Fingerprint needs no store or section. The tests compare its strings: the string is
    // unchanged when nothing processed has changed.
    const QString before = persistControls(&f.window, PersistMode::Fingerprint, nullptr, QString());
    EXPECT_EQ(before, persistControls(&f.window, PersistMode::Fingerprint, nullptr, QString()));
    f.noSave->setText(QStringLiteral("changed"));  // not processed
    EXPECT_EQ(before, persistControls(&f.window, PersistMode::Fingerprint, nullptr, QString()));
    // Giving the tree a node changes the fingerprint, and so does ticking that node below, so both
    // the tree's contents and its ticks feed into it.
    f.tree->setNodes(categoryNodesFromEntries({{"x", 1, 1, false}}, {}));
    const QString withTree = persistControls(&f.window, PersistMode::Fingerprint, nullptr, QString());
    EXPECT_NE(before, withTree);
    f.tree->node(0)->setCheckState(0, Qt::Checked);
    EXPECT_NE(withTree, persistControls(&f.window, PersistMode::Fingerprint, nullptr, QString()));
}

TEST_F(ControlPersistenceTest, TextOutAndTextInCarryAllValues)
{
    Form a;
    a.edit->setText(QStringLiteral("甲"));
    a.check->setChecked(true);
    a.dropDown->setCurrentIndex(2);
    a.tree->setNodes(categoryNodesFromEntries({{"n", 4, 1, false}, {"c", 6, 2, true}}, {4}));
    const QString text = persistControls(&a.window, PersistMode::TextOut, nullptr, QString());
    Form b;
    // TextIn takes TextOut's text as its last argument and hands the values back to the matching
    // controls. The no-save control takes part on neither side.
    persistControls(&b.window, PersistMode::TextIn, nullptr, QString(), {}, text);
    EXPECT_EQ(b.edit->text(), QStringLiteral("甲"));
    EXPECT_TRUE(b.check->isChecked());
    EXPECT_EQ(b.dropDown->currentIndex(), 2);
    EXPECT_EQ(b.tree->nodes(), a.tree->nodes());
    EXPECT_EQ(b.noSave->text(), QStringLiteral("keep"));

    // Fewer values than controls: the rest keep theirs.
    Form c;
    // Only one value: it goes to edit, the first processed control, and every later control keeps
    // its own value.
    persistControls(&c.window, PersistMode::TextIn, nullptr, QString(), {}, QStringLiteral("only┊*┊"));
    EXPECT_EQ(c.edit->text(), QStringLiteral("only"));
    EXPECT_EQ(c.bytesEdit->text(), QStringLiteral("raw"));
    EXPECT_EQ(c.dropDown->currentIndex(), 0);
}

TEST_F(ControlPersistenceTest, ComboItemsAndTreeSurviveSaveAndLoad)
{
    Form a;
    a.dropDown->setItemData(1, 42);
    a.tree->setNodes(categoryNodesFromEntries({{"n", 4, 1, false}, {"m", 5, 2, false}}, {5}));
    a.tree->node(0)->setExpanded(true);
    PersistFilter items;
    items.withComboItems = true;
    persistControls(&a.window, PersistMode::Save, &store, QStringLiteral("节"), items);
    // Items are joined by {H}, and each item's text and data by {G}. 二 carries the 42 set above,
    // while the items without data give 0.
    EXPECT_EQ(toQ(read("组合框方式.项目")), QStringLiteral("一{G}0{H}二{G}42{H}三{G}0"));

    Form b;
    // Emptied, so the three items can only come from the stored .项目 value.
    b.dropDown->clear();
    persistControls(&b.window, PersistMode::Load, &store, QStringLiteral("节"), items);
    EXPECT_EQ(b.dropDown->count(), 3);
    EXPECT_EQ(b.dropDown->itemData(1).toInt(), 42);
}

TEST_F(ControlPersistenceTest, TreeAndBytesGoToSideFiles)
{
    QTemporaryDir dir;
    SettingsStore bound;
    // Bound to a file in a temporary directory and kept open, so that the bytes and the tree are
    // carried through the store. QTemporaryDir removes the directory when dir goes out of scope.
    ASSERT_TRUE(bound.open(std::filesystem::path(dir.filePath(QStringLiteral("s.ini")).toStdString()),
                           StoreMode::KeptOpen));
    Form a;
    a.bytesEdit->setText(QStringLiteral("字节值"));
    // Node d is disabled and id 5 is ticked, so after the round trip node 1 reads as ticked and
    // node 2 as disabled.
    a.tree->setNodes(categoryNodesFromEntries({{"n", 4, 1, false}, {"m", 5, 2, false}, {"d", 7, 1, true}}, {5}));
    a.tree->node(0)->setExpanded(true);
    persistControls(&a.window, PersistMode::Save, &bound, QStringLiteral("节"));
    Form b;
    persistControls(&b.window, PersistMode::Load, &bound, QStringLiteral("节"));
    EXPECT_EQ(b.bytesEdit->text(), QStringLiteral("字节值"));
    EXPECT_EQ(b.tree->nodes(), a.tree->nodes());
    EXPECT_EQ(b.tree->checkStateOf(1), kTicked);
    EXPECT_EQ(b.tree->checkStateOf(2), kCheckDisabled);
}

} // namespace
} // namespace sq
