#pragma once
// Every message box, question, file, folder and text dialog of the windows goes through a
// Prompter. QtPrompter shows them; tests install a ScriptedPrompter that answers from a script
// and records what was asked.

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class QWidget;

namespace sq {

enum class PromptIcon { None, Information, Question, Warning, Critical };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// Parameters of the multi-line text dialog (see TextListDialog).
struct TextDialogParams {
    QString initialText;
    QString prompt;
    QString caption;
    bool inputMode = true;   // false: information mode (read-only, only a close button)
    int extraButtons = 0;    // 0 none, 1 "内容", 2 "文件名", 3 both
    int width = 0;           // client size; 0 keeps the form's size
    int height = 0;
    bool scrollBars = true;
    int margin = 5;
    bool maximised = false;
};

struct TextDialogResult {
    bool ok = false;
    QString text;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void message(QWidget* parent, const QString& text, const QString& title = QString(),
                         PromptIcon icon = PromptIcon::Information) = 0;
    virtual PromptAnswer ask(QWidget* parent, const QString& text, PromptButtons buttons,
                             const QString& title = QString(), PromptIcon icon = PromptIcon::Question) = 0;
    // File and folder pickers return an empty result on Cancel.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultSuffix, const QString& startPath = QString()) = 0;
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString folder(QWidget* parent, const QString& prompt, const QString& startPath) = 0;
    virtual TextDialogResult editText(QWidget* parent, const TextDialogParams& params) = 0;
};

// The process-wide prompter: QtPrompter unless a test installed another one.
Prompter& prompter();
void setPrompter(std::shared_ptr<Prompter> p);

// Converts a filter written as "描述|*.a;*.b|描述2|*.*" into Qt's "描述 (*.a *.b);;描述2 (*.*)".
QString toQtFilter(const QString& pipeFilter);

class QtPrompter : public Prompter {
public:
    void message(QWidget* parent, const QString& text, const QString& title, PromptIcon icon) override;
    PromptAnswer ask(QWidget* parent, const QString& text, PromptButtons buttons, const QString& title,
                     PromptIcon icon) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& startPath) override;
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) override;
    QString folder(QWidget* parent, const QString& prompt, const QString& startPath) override;
    TextDialogResult editText(QWidget* parent, const TextDialogParams& params) override;
};

// Answers every request from a queue, in order, and records what was asked. A request whose
// kind differs from the next scripted entry, or that comes when the script is empty, is
// recorded in errors() and answered with Cancel / an empty result.
class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, Ask, SaveFile, OpenFile, OpenFiles, Folder, EditText };
    struct Entry {
        Kind kind;
        PromptAnswer answer = PromptAnswer::Ok;
        QStringList paths;  // file and folder answers
        TextDialogResult text;
    };
    struct Asked {
        Kind kind;
        QString text;  // message or question text, dialog title, or text-dialog prompt
        QString caption;
        QString initialText; // the text a text dialog opened with
    };

    void expectMessage() { m_script.push_back({Kind::Message, PromptAnswer::Ok, {}, {}}); }
    void expectAsk(PromptAnswer a) { m_script.push_back({Kind::Ask, a, {}, {}}); }
    void expectSaveFile(const QString& path) { m_script.push_back({Kind::SaveFile, PromptAnswer::Ok, {path}, {}}); }
    void expectOpenFile(const QString& path) { m_script.push_back({Kind::OpenFile, PromptAnswer::Ok, {path}, {}}); }
    void expectOpenFiles(const QStringList& paths) { m_script.push_back({Kind::OpenFiles, PromptAnswer::Ok, paths, {}}); }
    void expectFolder(const QString& path) { m_script.push_back({Kind::Folder, PromptAnswer::Ok, {path}, {}}); }
    void expectEditText(bool ok, const QString& text) { m_script.push_back({Kind::EditText, PromptAnswer::Ok, {}, {ok, text}}); }

    const std::deque<Asked>& asked() const { return m_asked; }
    const QStringList& errors() const { return m_errors; }
    bool scriptDone() const { return m_script.empty(); }
    void clear();

    void message(QWidget* parent, const QString& text, const QString& title, PromptIcon icon) override;
    PromptAnswer ask(QWidget* parent, const QString& text, PromptButtons buttons, const QString& title,
                     PromptIcon icon) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& startPath) override;
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) override;
    QString folder(QWidget* parent, const QString& prompt, const QString& startPath) override;
    TextDialogResult editText(QWidget* parent, const TextDialogParams& params) override;

private:
    const Entry* take(Kind kind, const QString& text, const QString& caption = QString());

    std::deque<Entry> m_script;
    Entry m_current{};
    std::deque<Asked> m_asked;
    QStringList m_errors;
};

} // namespace sq
