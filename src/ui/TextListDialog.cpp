/*
 * Shows a modal dialog with a read-only prompt above one text box, a bar of helper buttons (clear,
 * paste, restore, file contents, file names), and OK/Cancel on the right. The constructor builds
 * and wires every control. layoutControls places them by hand on every resize. done() asks before
 * a non-button close throws away edited text. editTextDialog fills in a default prompt and caption
 * for the mode, refuses a second call while g_dialogOpen is set, and leaves the showing to
 * prompter().editText. The caller reads m_result: in input mode it holds the text at OK; in
 * display mode it holds the initial text.
 */
#include "ui/TextListDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include "support/TextModel.h"

namespace sq {

namespace {

// Passed as the filter to prompter().openFiles by both file buttons, as description|patterns
// pairs: a text-file entry and an all-files entry.
const QString kFilter = QStringLiteral("文本文本|*.txt;*.text;*.ini;*.htn;*.html|全部文件|*.*");
// Set and cleared only around the prompter().editText call in editTextDialog, so a call made while
// a dialog is up returns at once.
bool g_dialogOpen = false;

} // namespace

TextListDialog::TextListDialog(const TextDialogParams& params, QWidget* parent) : QDialog(parent), m_params(params)
{
    setObjectName(QStringLiteral("文本列表对话框"));
    setWindowTitle(params.caption);
    m_prompt = new QPlainTextEdit(this);
    m_prompt->setObjectName(QStringLiteral("编辑框提示"));
    m_prompt->setReadOnly(true);
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->viewport()->setAutoFillBackground(false);
    m_prompt->setFocusPolicy(Qt::NoFocus);
    m_prompt->setPlainText(params.prompt);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("编辑框正文"));
    m_text->setPlainText(params.initialText);
    // With scrollBars set, lines do not wrap and keep their full length; otherwise lines wrap at
    // the box width, so only a vertical scroll bar is ever needed.
    m_text->setLineWrapMode(params.scrollBars ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    if (!params.scrollBars) {
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("按钮栏"));
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto addButton = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, m_bar);
        b->setObjectName(QString::fromUtf8(name));
        // Keeps each bar button from becoming the dialog's default when it takes focus.
        b->setAutoDefault(false);
        barLayout->addWidget(b);
        m_leftButtons << b;
        return b;
    };
    QPushButton* clear = addButton("按钮清空", QStringLiteral("清空"));
    QPushButton* paste = addButton("按钮粘贴", QStringLiteral("粘贴"));
    QPushButton* restore = addButton("按钮恢复", QStringLiteral("恢复"));
    QPushButton* content = addButton("按钮内容", QStringLiteral("内容"));
    QPushButton* names = addButton("按钮文件名", QStringLiteral("文件名"));
    barLayout->addStretch(1);
    // extraButtons selects the extra buttons: 1 shows only "内容", 2 only "文件名", 3 both, and any
    // other value neither.
    content->setVisible(params.extraButtons == 1 || params.extraButtons == 3);
    names->setVisible(params.extraButtons == 2 || params.extraButtons == 3);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("按钮确定"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("按钮取消"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    connect(clear, &QPushButton::clicked, this, [this] { m_text->clear(); });
    connect(paste, &QPushButton::clicked, this,
            [this] { m_text->setPlainText(QGuiApplication::clipboard()->text()); });
    connect(restore, &QPushButton::clicked, this, [this] {
        // With no initial text there is nothing to restore, so the box is left as it is and a
        // message explains why.
        if (m_params.initialText.isEmpty())
            prompter().message(this, QStringLiteral("启动值为空！"), QStringLiteral("Korvel："),
                               PromptIcon::Information);
        else
            m_text->setPlainText(m_params.initialText);
    });
    connect(names, &QPushButton::clicked, this, [this] {
        // Each chosen path becomes one more line of the box; cancelling the file choice gives no
        // pieces and leaves the text unchanged.
        appendPieces(prompter().openFiles(this, QStringLiteral("选择多个文件，将导入其文件路径"), kFilter));
    });
    connect(content, &QPushButton::clicked, this, [this] {
        QStringList pieces;
        for (const QString& path :
             prompter().openFiles(this, QStringLiteral("选择多个文件，将导入其文件内容"), kFilter)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;  // an unreadable file appends nothing
            const QByteArray bytes = f.readAll();
            // The files are the user's own lists: UTF-8 when valid, else the GBK family.
            QString text = QString::fromUtf8(bytes);
            // The replacement character marks bytes that were not valid UTF-8. A valid UTF-8 file
            // that itself contains U+FFFD also takes the fallback.
            if (text.contains(QChar::ReplacementCharacter))
                text = toQ(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            pieces << text;
        }
        appendPieces(pieces);
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // m_result changes only here in input mode, so Cancel or the close box leaves it empty.
        m_result = m_text->toPlainText();
        // Tells done() that this close came from a button, so it skips the discard question.
        m_closingByButton = true;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_closingByButton = true;
        reject();
    });

    // Display mode keeps only the close button; making it the default lets Enter close the dialog
    // while the text stays read-only.
    if (!params.inputMode) {
        m_ok->hide();
        m_bar->hide();
        m_text->setReadOnly(true);
        m_cancel->setText(QStringLiteral("关闭(&G)"));
        m_cancel->setDefault(true);
    }

    // Size: the client area gets the asked size plus the margins; otherwise a comfortable form size.
    const int margin = params.margin;
    // Example: width 0 gives the 560×380 client size, and a margin of 8 then makes the window
    // 576×396.
    const QSize client = (params.width > 0 && params.height > 0) ? QSize(params.width, params.height)
                                                                 : QSize(560, 380);
    resize(client.width() + 2 * margin, client.height() + 2 * margin);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->geometry();
        // Centres the window on the primary screen, keeping 30 pixels of its height out of the
        // centring. Example: a 1080-high screen and a 396-high window give y = (1080−30−396)/2 =
        // 327.
        move(avail.x() + (avail.width() - width()) / 2, avail.y() + (avail.height() - 30 - height()) / 2);
    }
    if (params.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_text->setFocus();
    // In display mode the caller gets the initial text back without pressing OK.
    m_result = params.inputMode ? QString() : params.initialText;
    // Places the controls now for the size set above, without waiting for a resize event.
    layoutControls();
}

void TextListDialog::appendPieces(const QStringList& pieces)
{
    // Example: the box holds "a" and the pieces are {"b","c"}, giving "a\nb\nc". With an empty box
    // the result is "b\nc", with no leading newline.
    QString text = m_text->toPlainText();
    for (const QString& piece : pieces) {
        if (!text.isEmpty())
            text += u'\n';
        text += piece;
    }
    // An empty list leaves the box untouched.
    if (!pieces.isEmpty())
        m_text->setPlainText(text);
}

void TextListDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void TextListDialog::layoutControls()
{
    const int margin = m_params.margin;
    const int w = width() - 2 * margin;
    // The prompt box is as high as its wrapped text, so long prompts never push the buttons away.
    const QFontMetrics fm(m_prompt->font());
    // The 10000-pixel height only makes room for any number of wrapped lines. The width stays 8
    // pixels inside the box and never drops below 10.
    const QRect needed = fm.boundingRect(QRect(0, 0, std::max(w - 8, 10), 10000), Qt::TextWordWrap,
                                         m_prompt->toPlainText());
    const int promptHeight = m_prompt->toPlainText().isEmpty() ? 0 : needed.height() + 10;
    m_prompt->setGeometry(margin, margin, w, promptHeight);

    const int buttonHeight = std::max(m_ok->sizeHint().height(), m_cancel->sizeHint().height());
    const int barHeight = buttonHeight + 2 * margin;
    // The bar sits at the bottom: the button height plus one margin above and one below.
    const int barTop = height() - barHeight;
    const int textTop = margin + promptHeight + (promptHeight > 0 ? margin : 0);
    // The text box fills the space between prompt and bar, but is kept at least 20 pixels high on
    // a very small window.
    m_text->setGeometry(margin, textTop, w, std::max(barTop - textTop, 20));

    const int buttonWidth = std::max(m_cancel->sizeHint().width(), 80);
    const int y = barTop + (barHeight - buttonHeight) / 2;
    // Example: width 576, margin 8, button width 80. Cancel sits at x=488, OK at x=400, and the
    // left bar spans 576−16−160−24 = 376 pixels from x=8. OK keeps its place even while hidden in
    // display mode.
    m_cancel->setGeometry(width() - margin - buttonWidth, y, buttonWidth, buttonHeight);
    m_ok->setGeometry(width() - margin - 2 * buttonWidth - margin, y, buttonWidth, buttonHeight);
    const int barWidth = std::max(0, width() - 2 * margin - 2 * buttonWidth - 3 * margin);
    m_bar->setGeometry(margin, y, barWidth, buttonHeight);
}

void TextListDialog::done(int r)
{
    // Closing through the close box or Escape with changed text asks first.
    if (r == QDialog::Rejected && !m_closingByButton && m_params.inputMode &&
        m_text->toPlainText() != m_params.initialText) {
        if (prompter().ask(this, QStringLiteral("内容已被改动，是否要放弃？"), PromptButtons::YesNo, QString(),
                           PromptIcon::Information) != PromptAnswer::Yes)
            return;
    }
    // Cleared so the next close is judged afresh.
    m_closingByButton = false;
    QDialog::done(r);
}

TextDialogResult editTextDialog(QWidget* parent, TextDialogParams params)
{
    // A default-constructed result comes back while another dialog from this function is open.
    if (g_dialogOpen)
        return {};
    if (params.prompt.isEmpty())
        params.prompt = params.inputMode ? QStringLiteral("请输入数据：") : QStringLiteral("以下为信息详情：");
    if (params.caption.isEmpty())
        params.caption = params.inputMode ? QStringLiteral("输入：") : QStringLiteral("信息：");
    g_dialogOpen = true;
    TextDialogResult r = prompter().editText(parent, params);
    g_dialogOpen = false;
    // Display mode always reports not ok, whatever the prompter returned.
    if (!params.inputMode)
        r.ok = false;
    return r;
}

} // namespace sq
