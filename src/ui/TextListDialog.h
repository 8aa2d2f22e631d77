#pragma once
// The multi-line text dialog: a prompt, one text box and a button bar. It serves the list
// buttons of the profile editor and every other window that shows or asks for a longer text.

#include "ui/Prompter.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace sq {

class TextListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextListDialog(const TextDialogParams& params, QWidget* parent = nullptr);

    QString resultText() const { return m_result; }
    QPlainTextEdit* textBox() const { return m_text; }

    void done(int r) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void appendPieces(const QStringList& pieces);
    void layoutControls();

    TextDialogParams m_params;
    QString m_result;
    bool m_closingByButton = false;
    QPlainTextEdit* m_prompt = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QWidget* m_bar = nullptr;
    QList<QPushButton*> m_leftButtons;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the text dialog through the prompter. Empty prompt and caption take the defaults of the
// mode; while one dialog is open a second call returns not-ok at once. Only input mode gives ok.
TextDialogResult editTextDialog(QWidget* parent, TextDialogParams params);

} // namespace sq
