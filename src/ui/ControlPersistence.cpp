/*
 * Walks every named child control of a window and, by mode, writes each value to the settings
 * store, reads it back, appends it to a separator-joined text, takes it from such a text, or feeds
 * it into a SHA-1 digest. A control's kind comes from the prefix of its object name. Each kind
 * keeps its own key scheme and value format. Combo, list and tree controls also have item-text
 * helpers that put one separator between items and another between fields. TextIn consumes values
 * in the order TextOut produced them, so the two only pair up while the window's children and the
 * filter stay the same.
 */
#include "ui/ControlPersistence.h"

#include "app/CategoryTreeData.h"
#include "app/ProfileFields.h"
#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QWidget>

namespace sq {

namespace {

// Kinds recognised from an object-name prefix; None means the control is not processed in any
// mode.
enum class Kind { None, Button, Edit, CheckBox, Radio, Combo, List, CheckList, Colour, FileDialog, Tree };

// Separates whole control values in TextOut and TextIn text.
const QString kSep = QStringLiteral("┊*┊");
// Item and field separators, used by the combo, list and tree item texts.
const QString kItemSep = QStringLiteral("{H}");
const QString kFieldSep = QStringLiteral("{G}");
// Boolean text written for checked states and flags; when read back, anything other than kTrue
// counts as false.
const QString kTrue = QStringLiteral("真");
const QString kFalse = QStringLiteral("假");
// Values of a control's "persist" dynamic property.
const QString kNoSave = QStringLiteral("禁止保存");
const QString kBytes = QStringLiteral("字节集方式");

Kind kindOf(const QString& name)
{
    // Prefixes are tested in table order and the first match wins; a name matching none is
    // Kind::None.
    static const std::pair<QString, Kind> kinds[] = {
        {QStringLiteral("按钮"), Kind::Button},         {QStringLiteral("编辑框"), Kind::Edit},
        {QStringLiteral("选择列表框"), Kind::CheckList}, {QStringLiteral("选择框"), Kind::CheckBox},
        {QStringLiteral("单选框"), Kind::Radio},         {QStringLiteral("组合框"), Kind::Combo},
        {QStringLiteral("列表框"), Kind::List},          {QStringLiteral("颜色选择器"), Kind::Colour},
        {QStringLiteral("通用对话框"), Kind::FileDialog}, {QStringLiteral("树型框"), Kind::Tree}};
    for (const auto& [prefix, kind] : kinds)
        if (name.startsWith(prefix))
            return kind;
    return Kind::None;
}

QString boolText(bool b)
{
    return b ? kTrue : kFalse;
}

// Only proper ancestors are checked, so a widget that is itself listed in parents does not count
// as inside.
bool insideAny(const QWidget* w, const QList<const QWidget*>& parents)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (parents.contains(p))
            return true;
    return false;
}

// Multi-line boxes edit with LF; stored values end their lines with CR LF, the one line end the
// store keeps inside a value (a bare LF would break the settings file's line structure).
QString withCrLf(QString text)
{
    // Normalising to LF first keeps existing CR LF pairs from doubling their CR: "a\r\nb\nc"
    // becomes "a\nb\nc", then "a\r\nb\r\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

QString withLf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Text of an edit box, whatever widget serves as one.
QString editText(const QWidget* w)
{
    // Casts are tried in turn: line edit, spin box (value as decimal), then plain or rich text
    // editors (plain text only, CR LF line ends), else any widget's "text" property.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return withCrLf(e->toPlainText());
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return withCrLf(e->toPlainText());
    return w->property("text").toString();
}

void setEditText(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(text.trimmed().toInt());
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(withLf(text));
    else if (auto* e = qobject_cast<QTextEdit*>(w))
        e->setPlainText(withLf(text));
    else
        w->setProperty("text", text);
}

bool isChecked(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    // A widget that is not a button reads as unchecked, and setChecked leaves it alone.
    return b && b->isChecked();
}

void setChecked(QWidget* w, bool on)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(on);
}

QString treeText(const CategoryTree* tree)
{
    QStringList items;
    // One item per node, in node order, with eight fields: parent index, caption, image, selected
    // image, value, bold, check state, expanded.
    for (const CategoryNode& n : tree->nodes())
        items << QStringList{QString::number(n.parent), toQ(n.caption), QString::number(n.image),
                             QString::number(n.selectedImage), QString::number(n.value), boolText(n.bold),
                             QString::number(n.checkState), boolText(n.expanded)}
                     .join(kFieldSep);
    return items.join(kItemSep);
}

void setTreeText(CategoryTree* tree, const QString& text)
{
    std::vector<CategoryNode> nodes;
    if (!text.isEmpty()) {
        for (const QString& item : text.split(kItemSep)) {
            const QStringList f = item.split(kFieldSep);
            // Missing trailing fields read as empty, so a short item still parses: numbers become
            // 0 and flags false.
            auto field = [&](int i) { return i < f.size() ? f[i] : QString(); };
            CategoryNode n;
            // An empty parent field marks a root (-1).
            n.parent = field(0).isEmpty() ? -1 : field(0).toInt();
            // A parent index not below the number of nodes already read is turned into a root;
            // e.g. the item at index 2 with parent 2 or 5 becomes a root.
            if (n.parent >= static_cast<int>(nodes.size()))
                n.parent = -1;  // a parent always precedes its child
            n.caption = fromQ(field(1));
            n.image = field(2).toInt();
            n.selectedImage = field(3).toInt();
            n.value = field(4).toInt();
            n.bold = field(5) == kTrue;
            n.checkState = field(6).toInt();
            n.expanded = field(7) == kTrue;
            nodes.push_back(std::move(n));
        }
    }
    // Empty text leaves the node list empty, which clears the tree.
    tree->setNodes(nodes);
}

// Stored text <-> widget text: the store speaks GB18030.
std::string key(const QString& s)
{
    return fromQ(s);
}

} // namespace

// Each item is written as text, field separator, then its data as int (data that is not an int
// becomes 0); items A(1) and B(2) give "A{G}1{H}B{G}2". Returns empty for a widget that is not a
// combo.
QString comboItemsText(const QWidget* w)
{
    auto* c = qobject_cast<const QComboBox*>(w);
    if (!c)
        return QString();
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i) + kFieldSep + QString::number(c->itemData(i).toInt());
    return items.join(kItemSep);
}

void setComboItemsText(QWidget* w, const QString& text)
{
    auto* c = qobject_cast<QComboBox*>(w);
    if (!c)
        return;
    // The combo is cleared before the empty check, so empty text leaves it with no items.
    c->clear();
    if (text.isEmpty())
        return;
    for (const QString& item : text.split(kItemSep)) {
        const QStringList f = item.split(kFieldSep);
        // An item without a field separator gets data 0.
        c->addItem(f.value(0), f.value(1).toInt());
    }
}

QString checkListItemsText(const QWidget* w, bool withChecks)
{
    auto* l = qobject_cast<const QListWidget*>(w);
    if (!l)
        return QString();
    QString out;
    for (int i = 0; i < l->count(); ++i) {
        const QListWidgetItem* it = l->item(i);
        // The item separator goes only between items, unlike kSep, which follows every control
        // value.
        if (i > 0)
            out += kItemSep;
        out += it->text() + kFieldSep + QString::number(it->data(Qt::UserRole).toInt());
        if (withChecks)
            out += kFieldSep + boolText(it->checkState() == Qt::Checked);
    }
    return out;
}

void setCheckListItemsText(QWidget* w, const QString& text, bool withChecks)
{
    auto* l = qobject_cast<QListWidget*>(w);
    if (!l)
        return;
    l->clear();
    if (text.isEmpty())
        return;
    for (const QString& item : text.split(kItemSep)) {
        const QStringList f = item.split(kFieldSep);
        auto* it = new QListWidgetItem(f.value(0), l);
        it->setData(Qt::UserRole, f.value(1).toInt());
        if (withChecks) {
            // Only the check-list form makes items checkable and sets their state; plain list
            // items get no check state.
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(f.value(2) == kTrue ? Qt::Checked : Qt::Unchecked);
        }
    }
}

QString persistControls(QWidget* window, PersistMode mode, SettingsStore* store, const QString& section,
                        const PersistFilter& filter, const QString& valuesText)
{
    // Only Save and Load use the store; without one they return empty at once, while Fingerprint,
    // TextOut and TextIn run with a null store.
    const bool usesStore = mode == PersistMode::Save || mode == PersistMode::Load;
    if (usesStore && !store)
        return QString();
    // An empty section leaves whatever section the store already has selected.
    if (usesStore && !section.isEmpty())
        store->selectSection(fromQ(section));
    QStringList values;
    int next = 0;
    if (mode == PersistMode::TextIn) {
        // Splitting "a┊*┊b┊*┊" gives a, b and a trailing "" that is dropped. Empty text gives
        // [""], which the drop leaves empty, so no control is touched.
        values = valuesText.split(kSep);
        if (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();  // every value is followed by the separator
        if (values.isEmpty())
            return QString();
    }
    // Held in a unique_ptr so the batch exists only in Save mode and ends when the function
    // returns, after the last write.
    std::unique_ptr<SettingsStore::BatchScope> batch;
    if (mode == PersistMode::Save)
        batch = std::make_unique<SettingsStore::BatchScope>(*store);

    QCryptographicHash digest(QCryptographicHash::Sha1);
    QString textOut;
    auto emitValue = [&](const QString& v) {
        if (mode == PersistMode::Fingerprint) {
            // Each value adds its UTF-16 code units (two bytes each) and then a 0x01 byte, so
            // "ab","c" and "a","bc" hash differently.
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(v.utf16()), v.size() * 2));
            digest.addData(QByteArrayView("\x01", 1));
        } else {
            textOut += v + kSep;
        }
    };
    auto takeValue = [&](QString& v) {
        // Returns false once TextIn's values are used up, leaving the rest of the control
        // unchanged.
        if (next >= values.size())
            return false;
        v = values[next++];
        return true;
    };

    // findChildren searches recursively, so nested controls are included; this order decides which
    // TextOut position each value takes and which TextIn value each control gets.
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        if (w->window() != window->window())
            continue;  // a control of another window (a dialog or tool window owned by this one)
        // With useIncludeNames set, only listed names pass and excludeNames is ignored; otherwise
        // names in excludeNames are skipped.
        if (filter.useIncludeNames ? !filter.includeNames.contains(name) : filter.excludeNames.contains(name))
            continue;
        const Kind kind = kindOf(name);
        if (kind == Kind::None)
            continue;
        const QString persist = w->property("persist").toString();
        if (persist == kNoSave)
            continue;
        if (!filter.excludeParents.isEmpty() && insideAny(w, filter.excludeParents))
            continue;
        if (!filter.includeParents.isEmpty() && !insideAny(w, filter.includeParents))
            continue;
        // Ends the walk once TextIn's values are spent; the controls after that keep their state.
        if (mode == PersistMode::TextIn && next >= values.size())
            break;
        // The bytes form is honoured only by the button and edit branches.
        const bool bytes = persist == kBytes;

        switch (kind) {
        case Kind::Button:
        case Kind::Edit: {
            // Buttons keep their value in the "tag" property under name plus a suffix; edits use
            // their text under the bare name.
            const QString k = kind == Kind::Button ? name + QStringLiteral(".标记") : name;
            const QString current = kind == Kind::Button ? w->property("tag").toString() : editText(w);
            auto set = [&](const QString& v) {
                if (kind == Kind::Button)
                    w->setProperty("tag", v);
                else
                    setEditText(w, v);
            };
            if (mode == PersistMode::Save) {
                if (bytes)
                    store->writeBytes(key(k), fromQ(current));
                else
                    store->writeText(key(k), fromQ(current));
            } else if (mode == PersistMode::Load) {
                set(toQ(bytes ? store->readBytes(key(k), fromQ(current)) : store->readText(key(k), fromQ(current))));
            } else if (mode == PersistMode::TextIn) {
                QString v;
                if (takeValue(v))
                    set(v);
            } else {
                emitValue(current);
            }
            break;
        }
        case Kind::CheckBox:
        case Kind::Radio:
            if (mode == PersistMode::Save)
                store->writeBool(key(name), isChecked(w));
            else if (mode == PersistMode::Load)
                setChecked(w, store->readBool(key(name), isChecked(w)));
            else if (mode == PersistMode::TextIn) {
                QString v;
                if (takeValue(v))
                    setChecked(w, v == kTrue);
            } else
                emitValue(boolText(isChecked(w)));
            break;
        case Kind::Combo: {
            auto* c = qobject_cast<QComboBox*>(w);
            if (!c)
                break;
            // Three keys: the items under one suffix, an editable combo's text under another, and
            // the selected index under the bare name.
            const QString itemsKey = name + QStringLiteral(".项目");
            const QString textKey = name + QStringLiteral(".内容");
            if (mode == PersistMode::Save) {
                if (filter.withComboItems)
                    store->writeText(key(itemsKey), fromQ(comboItemsText(c)));
                // An editable combo stores its text and any other combo its index, so a change of
                // editability changes which key is used.
                if (c->isEditable())
                    store->writeText(key(textKey), fromQ(c->currentText()));
                else
                    store->writeNumber(key(name), c->currentIndex());
            } else if (mode == PersistMode::Load) {
                if (filter.withComboItems) {
                    // Items are restored before the selection, so the stored index is checked
                    // against the restored item count.
                    const std::string items = store->readText(key(itemsKey), fromQ(comboItemsText(c)));
                    setComboItemsText(c, toQ(items));
                }
                if (c->isEditable()) {
                    c->setEditText(toQ(store->readText(key(textKey), fromQ(c->currentText()))));
                } else {
                    const int index = toInt32(store->readNumber(key(name), c->currentIndex()));
                    // -1 (no selection) is accepted; an index past the item count is ignored, e.g.
                    // 5 with 3 items keeps the current choice.
                    if (index >= -1 && index < c->count())
                        c->setCurrentIndex(index);
                }
            } else if (mode == PersistMode::TextIn) {
                QString v;
                // Values are taken in TextOut's order: the selection first, then the items when
                // withComboItems is set.
                if (!takeValue(v))
                    break;
                if (c->isEditable())
                    c->setEditText(v);
                else if (v.toInt() >= -1 && v.toInt() < c->count())
                    c->setCurrentIndex(v.toInt());
                if (filter.withComboItems && takeValue(v))
                    setComboItemsText(c, v);
            } else if (mode == PersistMode::TextOut) {
                emitValue(c->isEditable() ? c->currentText() : QString::number(c->currentIndex()));
                if (filter.withComboItems)
                    emitValue(comboItemsText(c));
            } else {
                // Fingerprint always hashes index, text and items, whatever withComboItems says,
                // so any change to the items alters the digest.
                emitValue(QString::number(c->currentIndex()));
                emitValue(c->currentText());
                emitValue(comboItemsText(c));
            }
            break;
        }
        case Kind::List:
        case Kind::CheckList: {
            const bool checks = kind == Kind::CheckList;
            if (mode == PersistMode::Save)
                store->writeText(key(name), fromQ(checkListItemsText(w, checks)));
            else if (mode == PersistMode::Load) {
                // A one-byte sentinel default tells an absent value from a stored empty list: on
                // the sentinel the items stay as they are, while an empty stored value clears
                // them.
                const std::string def = "\x01";
                const std::string v = store->readText(key(name), def);
                if (v != def)
                    setCheckListItemsText(w, toQ(v), checks);
            } else if (mode == PersistMode::TextIn) {
                QString v;
                if (takeValue(v))
                    setCheckListItemsText(w, v, checks);
            } else
                emitValue(checkListItemsText(w, checks));
            break;
        }
        case Kind::Colour:
        case Kind::FileDialog: {
            // Both kinds hold their value in a string property; a colour is stored as a number and
            // written back as decimal text after toInt32.
            const char* prop = kind == Kind::Colour ? "colour" : "fileName";
            const QString current = w->property(prop).toString();
            if (mode == PersistMode::Save) {
                if (kind == Kind::Colour)
                    store->writeNumber(key(name), current.toDouble());
                else
                    store->writeText(key(name), fromQ(current));
            } else if (mode == PersistMode::Load) {
                if (kind == Kind::Colour)
                    w->setProperty(prop, QString::number(toInt32(store->readNumber(key(name), current.toDouble()))));
                else
                    w->setProperty(prop, toQ(store->readText(key(name), fromQ(current))));
            } else if (mode == PersistMode::TextIn) {
                QString v;
                if (takeValue(v))
                    w->setProperty(prop, v);
            } else
                emitValue(current);
            break;
        }
        case Kind::Tree: {
            auto* tree = qobject_cast<CategoryTree*>(w);
            if (!tree)
                break;
            // Save and Load use the binary serialisation under name plus a suffix; TextOut uses
            // the readable field format, and Fingerprint hashes the hex of the binary form.
            const QString k = name + QStringLiteral(".列表");
            if (mode == PersistMode::Save) {
                store->writeBytes(key(k), serializeCategoryTree(tree->nodes()));
            } else if (mode == PersistMode::Load) {
                const std::string v = store->readBytes(key(k));
                // An empty read keeps the tree's current nodes.
                if (!v.empty())
                    tree->setNodes(parseCategoryTree(v));
            } else if (mode == PersistMode::TextIn) {
                QString v;
                if (takeValue(v))
                    setTreeText(tree, v);
            } else if (mode == PersistMode::TextOut) {
                emitValue(treeText(tree));
            } else {
                const std::string v = serializeCategoryTree(tree->nodes());
                emitValue(QString::fromLatin1(QByteArray(v.data(), static_cast<qsizetype>(v.size())).toHex()));
            }
            break;
        }
        case Kind::None:
            break;
        }
    }
    if (mode == PersistMode::Fingerprint)
        return QString::fromLatin1(digest.result().toHex());
    if (mode == PersistMode::TextOut)
        return textOut;
    return QString();
}

// Uses the bare object name as key, the same key persistControls uses for check boxes and radios,
// so both paths share one stored value.
void saveCheckBox(SettingsStore& store, QWidget* w)
{
    store.writeBool(fromQ(w->objectName()), isChecked(w));
}

void loadCheckBox(SettingsStore& store, QWidget* w)
{
    setChecked(w, store.readBool(fromQ(w->objectName()), isChecked(w)));
}

} // namespace sq
