#pragma once
// Keeps a window's control values in the settings store by control name. The first word of a
// control's object name is its kind ("按钮", "编辑框", "选择框", "单选框", "组合框", "列表框",
// "选择列表框", "颜色选择器", "通用对话框", "树型框"); controls of no kind are ignored.
//
// Dynamic properties used:
// - "tag" (QString): a button's held value (saved under name + ".标记");
// - "persist" (QString): "禁止保存" keeps the control out of every mode; "字节集方式" stores an
//   edit box's or button's value as bytes (a side file) instead of text;
// - "itemValue" is the int value of an item (Qt::UserRole of combo, list and check-list items).

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace sq {

class SettingsStore;

enum class PersistMode { Save, Load, Fingerprint, TextOut, TextIn };

struct PersistFilter {
    QStringList excludeNames;
    QStringList includeNames;
    bool useIncludeNames = false;
    // A control that lies inside one of excludeParents is skipped; with includeParents given, a
    // control inside none of them is skipped.
    QList<const QWidget*> excludeParents;
    QList<const QWidget*> includeParents;
    bool withComboItems = false;
};

// Save / Load use the store's section (selected first when not empty). Fingerprint returns a
// digest of the processed values, TextOut the values joined with "┊*┊" (each followed by it);
// TextIn gives valuesText's values to the controls in turn. Other modes return "".
QString persistControls(QWidget* window, PersistMode mode, SettingsStore* store, const QString& section,
                        const PersistFilter& filter = {}, const QString& valuesText = QString());

// Single-control helpers: key = the control's name, bool; load uses the current state as default.
void saveCheckBox(SettingsStore& store, QWidget* checkable);
void loadCheckBox(SettingsStore& store, QWidget* checkable);
inline void saveRadio(SettingsStore& store, QWidget* radio) { saveCheckBox(store, radio); }
inline void loadRadio(SettingsStore& store, QWidget* radio) { loadCheckBox(store, radio); }

// Items texts: "{H}" between items, "{G}" between an item's fields.
QString comboItemsText(const QWidget* combo);
void setComboItemsText(QWidget* combo, const QString& text);
QString checkListItemsText(const QWidget* list, bool withChecks);
void setCheckListItemsText(QWidget* list, const QString& text, bool withChecks);

} // namespace sq
