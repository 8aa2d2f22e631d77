/*
 * Routes every dialog through one replaceable process-wide Prompter held in a function-local
 * static. QtPrompter turns each request into a modal QMessageBox, QFileDialog or TextListDialog
 * and converts pipe-separated filters to Qt syntax. ScriptedPrompter instead logs each request in
 * asked() and pops the next scripted Entry through take(). When the script is empty or its next
 * kind differs, it answers Cancel or an empty result.
 */
#include "ui/Prompter.h"

#include "ui/TextListDialog.h"

#include <QFileDialog>
#include <QMessageBox>

namespace sq {

namespace {

std::shared_ptr<Prompter>& current()
{
    // Created on first call; until setPrompter replaces it, every request shows real Qt dialogs.
    static std::shared_ptr<Prompter> p = std::make_shared<QtPrompter>();
    return p;
}

QMessageBox::Icon qtIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString windowTitle(QWidget* parent, const QString& title)
{
    if (!title.isEmpty())
        return title;
    // An empty title borrows the title of the parent's top-level window; with no parent it stays
    // empty.
    return parent ? parent->window()->windowTitle() : QString();
}

} // namespace

Prompter& prompter()
{
    return *current();
}

void setPrompter(std::shared_ptr<Prompter> p)
{
    // A null argument installs a fresh QtPrompter, so prompter() never dereferences an empty
    // pointer.
    current() = p ? std::move(p) : std::make_shared<QtPrompter>();
}

QString toQtFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(u'|');
    QStringList out;
    // Parts are read in pairs, description then patterns: "Text|*.a;*.b|All|*.*" gives "Text (*.a
    // *.b);;All (*.*)", and a trailing unpaired description is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out.join(QStringLiteral(";;"));
}

void QtPrompter::message(QWidget* parent, const QString& text, const QString& title, PromptIcon icon)
{
    QMessageBox box(qtIcon(icon), windowTitle(parent, title), text, QMessageBox::Ok, parent);
    box.exec();
}

PromptAnswer QtPrompter::ask(QWidget* parent, const QString& text, PromptButtons buttons, const QString& title,
                             PromptIcon icon)
{
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    // PromptButtons::Ok, or any other value, keeps the lone Ok button.
    if (buttons == PromptButtons::OkCancel)
        b = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == PromptButtons::YesNo)
        b = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == PromptButtons::YesNoCancel)
        b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(qtIcon(icon), windowTitle(parent, title), text, b, parent);
    // exec() returns the clicked standard button; anything other than Ok, Yes or No is reported as
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

QString QtPrompter::saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultSuffix, const QString& startPath)
{
    QFileDialog dialog(parent, title, startPath, toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Returns an empty string on rejection, so callers can test isEmpty() for Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtPrompter::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), toQtFilter(filter));
}

QStringList QtPrompter::openFiles(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(), toQtFilter(filter));
}

QString QtPrompter::folder(QWidget* parent, const QString& prompt, const QString& startPath)
{
    return QFileDialog::getExistingDirectory(parent, prompt, startPath);
}

TextDialogResult QtPrompter::editText(QWidget* parent, const TextDialogParams& params)
{
    TextListDialog dialog(params, parent);
    TextDialogResult r;
    // The text is copied even when the dialog was rejected, so callers must check ok.
    r.ok = dialog.exec() == QDialog::Accepted;
    r.text = dialog.resultText();
    return r;
}

void ScriptedPrompter::clear()
{
    m_script.clear();
    m_asked.clear();
    m_errors.clear();
}

const ScriptedPrompter::Entry* ScriptedPrompter::take(Kind kind, const QString& text, const QString& caption)
{
    // Every request is logged first, including unexpected ones, so asked() lists all of them in
    // call order.
    m_asked.push_back({kind, text, caption, {}});
    if (m_script.empty()) {
        m_errors << QStringLiteral("unexpected request: ") + text;
        return nullptr;
    }
    if (m_script.front().kind != kind) {
        m_errors << QStringLiteral("request of another kind than scripted: ") + text;
        return nullptr;
    }
    // The entry is copied into m_current before popping, so the returned pointer stays valid until
    // the next take().
    m_current = m_script.front();
    m_script.pop_front();
    return &m_current;
}

void ScriptedPrompter::message(QWidget*, const QString& text, const QString& title, PromptIcon)
{
    take(Kind::Message, text, title);
}

PromptAnswer ScriptedPrompter::ask(QWidget*, const QString& text, PromptButtons buttons, const QString& title,
                                   PromptIcon)
{
    const Entry* e = take(Kind::Ask, text, title);
    if (!e)
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    return e->answer;
}

QString ScriptedPrompter::saveFile(QWidget*, const QString& title, const QString&, const QString&, const QString&)
{
    // The dialog title is what gets logged as the request text.
    const Entry* e = take(Kind::SaveFile, title);
    return e && !e->paths.isEmpty() ? e->paths.first() : QString();
}

QString ScriptedPrompter::openFile(QWidget*, const QString& title, const QString&)
{
    const Entry* e = take(Kind::OpenFile, title);
    return e && !e->paths.isEmpty() ? e->paths.first() : QString();
}

QStringList ScriptedPrompter::openFiles(QWidget*, const QString& title, const QString&)
{
    const Entry* e = take(Kind::OpenFiles, title);
    // Returns every scripted path, unlike the single-path pickers, which take only the first.
    return e ? e->paths : QStringList();
}

QString ScriptedPrompter::folder(QWidget*, const QString& prompt, const QString&)
{
    const Entry* e = take(Kind::Folder, prompt);
    return e && !e->paths.isEmpty() ? e->paths.first() : QString();
}

TextDialogResult ScriptedPrompter::editText(QWidget*, const TextDialogParams& params)
{
    const Entry* e = take(Kind::EditText, params.prompt, params.caption);
    // back() is the record that take() just pushed, so the opening text is attached whether or not
    // a script entry matched.
    m_asked.back().initialText = params.initialText;
    return e ? e->text : TextDialogResult{};
}

} // namespace sq
