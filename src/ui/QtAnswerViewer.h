#pragma once
// Shows the Quenby service's answer in the text dialog's information mode, always on the
// user-interface thread. A call from a worker thread waits until the user closed the dialog, or
// until its call is asked to stop, or until the viewer goes (then the dialog is not shown at all).

#include "services/TextServiceClients.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QWidget;

namespace sq {

class QtAnswerViewer : public QObject, public AnswerViewer {
    Q_OBJECT
public:
    // Lives on the thread that creates it (the UI thread); parent (may be null) is the dialog's owner.
    explicit QtAnswerViewer(QWidget* dialogParent, QObject* parent = nullptr);
    ~QtAnswerViewer() override;

    void showAnswer(const std::string& text, const TextServiceCall& call) override;

private:
    void show(const std::string& text);

    QPointer<QWidget> m_dialogParent;
    // Set when the viewer goes, so waiting workers give up; shared with them.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
};

} // namespace sq
