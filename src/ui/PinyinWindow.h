#pragma once
// The pinyin converter ("汉字拼音转换器"): typed or pasted Chinese text to pinyin, with the case
// modes, the initials mode and the letters-only filter. Its options live in the section of its name.

#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;

namespace sq {

class SettingsStore;

class PinyinWindow : public QWidget {
    Q_OBJECT
public:
    PinyinWindow(SettingsStore& store, QWidget* parent);

    // Loads the saved options, applies the enabling rule and shows the window.
    void open();
    void convert();
    void copyResult();
    void pasteInput();

    QWidget* control(const char* name) const;
    static QString sectionName() { return QStringLiteral("汉字拼音转换器"); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // "保留空格" and "保留换行" count only with "清除非字母": enabled only while it is ticked.
    void applyEnablingRule();
    bool ticked(const char* name) const;
    // The saved options: the four case radios and three of the check boxes.
    QList<QWidget*> savedControls() const;

    SettingsStore& m_store;
    QPlainTextEdit* m_input = nullptr;
    QPlainTextEdit* m_result = nullptr;
};

} // namespace sq
