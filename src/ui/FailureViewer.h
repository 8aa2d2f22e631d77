#pragma once
// The window that shows the last failed login or publication: the saved answer page rendered
// above (a plain rich-text view that runs no scripts and fetches nothing) and its text below. A page
// too large or too deeply nested to lay out quickly (support/PageWeight.h) is shown as text only,
// under one line that says why, so a hostile answer never stalls the program.

#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace sq {

enum class FailureKind { Login, Publication };

// A document that loads no resource at all (the plain document would read local files itself).
class OfflineDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;
    // The resources the page asked for (refused).
    const QStringList& refused() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QStringList m_refused;
};

// A rich-text view that never loads a resource: images, style sheets and linked documents of a
// page received from a web site stay unloaded, and links are not followed.
class OfflineBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit OfflineBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    const QStringList& refused() const { return m_document->refused(); }

private:
    OfflineDocument* m_document;
};

class FailureViewer : public QWidget {
    Q_OBJECT
public:
    // Window caption: label + "登录失败", or label + "更新失败（更多失败站点请到运行目录下的更新失败记录）".
    static QString caption(FailureKind kind, const QString& siteLabel);
    // runDir/登录失败.htm or runDir/更新失败.htm.
    static QString pageFile(FailureKind kind, const QString& runDir);

    // Reads the page of kind from runDir. When its text is empty (or the file is missing) it tells
    // the user "失败信息为空！..."; when its gzip data inflates past the answer limit it tells the
    // user so (inflatedTooLargeNote); either way it returns nullptr. Else it shows a new viewer
    // (deleted on close).
    static FailureViewer* open(FailureKind kind, const QString& siteLabel, const QString& runDir,
                               QWidget* parent = nullptr);

    FailureViewer(FailureKind kind, const QString& siteLabel, QWidget* parent = nullptr);
    // Shows the page (internal text) in both halves, or, when it is too heavy to render quickly, its
    // text alone (up to kMaxShownTextBytes) under the line that says why; false when it is empty.
    bool setPage(const std::string& page);

    OfflineBrowser* pageView() const { return m_page; }
    QPlainTextEdit* textView() const { return m_text; }
    // The line shown above the text when the page is not rendered (hidden otherwise).
    QLabel* textOnlyNotice() const { return m_notice; }

private:
    OfflineBrowser* m_page = nullptr;
    QLabel* m_notice = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace sq
