#pragma once
// The random text generator ("随机文本生成器"): lines of random Chinese characters or of random
// letters and digits, for filler text or random names. Its options live in the section of its name.

#include <QWidget>

#include <functional>
#include <random>
#include <string>

class QAbstractButton;
class QPlainTextEdit;

namespace sq {

class SettingsStore;

class RandomTextWindow : public QWidget {
    Q_OBJECT
public:
    RandomTextWindow(SettingsStore& store, QWidget* parent);

    // Loads the saved options and shows the window.
    void open();
    // The two generator buttons: a click while a run goes on stops it after the current line.
    void generateChinese();
    void generateLetters();
    void copyResult();

    QWidget* control(const char* name) const;
    QString result() const;
    static QString sectionName() { return QStringLiteral("随机文本生成器"); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using LineMaker = std::function<std::string(int count, std::mt19937& rng)>;
    // The loop of both buttons: groups lines of a length drawn from the two counts, events served
    // between lines, the other button disabled meanwhile.
    void generate(QAbstractButton* own, QAbstractButton* other, const QString& idle, const LineMaker& line);
    bool ticked(const char* name) const;
    QString text(const char* name) const;

    SettingsStore& m_store;
    QPlainTextEdit* m_result = nullptr;
    bool m_stop = false; // shared by the two buttons: only one of them can run at a time
};

} // namespace sq
