#include "ui/QtAnswerViewer.h"

#include "support/TextModel.h"
#include "ui/TextListDialog.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sq {

namespace {

// What a waiting worker and the queued showing share.
struct Showing {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
};

} // namespace

QtAnswerViewer::QtAnswerViewer(QWidget* dialogParent, QObject* parent) : QObject(parent), m_dialogParent(dialogParent)
{
}

QtAnswerViewer::~QtAnswerViewer()
{
    *m_gone = true;
}

void QtAnswerViewer::show(const std::string& text)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : m_dialogParent.data();
    TextDialogParams params;
    params.inputMode = false;
    params.initialText = toQ(text);
    // A dialog already open (another call's answer) is not replaced: editTextDialog returns at once.
    editTextDialog(parent, params);
}

void QtAnswerViewer::showAnswer(const std::string& text, const TextServiceCall& call)
{
    if (QThread::currentThread() == thread()) {
        show(text);
        return;
    }
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    auto showing = std::make_shared<Showing>();
    QMetaObject::invokeMethod(
        this,
        [this, showing, text] {
            {
                std::lock_guard<std::mutex> g(showing->mutex);
                if (showing->abandoned)
                    return;
            }
            show(text);
            {
                std::lock_guard<std::mutex> g(showing->mutex);
                showing->done = true;
            }
            showing->cv.notify_all();
        },
        Qt::QueuedConnection);
    // The worker waits for the user; a stop of its run, a closing window or the viewer's end release it.
    std::unique_lock<std::mutex> lock(showing->mutex);
    while (!showing->done) {
        if (*gone || call.stopRequested() || (call.cancel && call.cancel->load())) {
            showing->abandoned = true;
            return;
        }
        showing->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
}

} // namespace sq
